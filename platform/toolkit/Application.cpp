#include "toolkit/Application.h"
#include "toolkit/Forms.h"
#include "toolkit/HintStyle.h"
#include "toolkit/ScreenCentre.h"
#include "toolkit/WindowAccessible.h"
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <QWindow>

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : app_(std::make_unique<QApplication>(argc, argv))
{
    Application = this;
    InstallWindowAccessibility();
    // The toolkit's own texts (a text box's context menu) in Czech, as the whole interface is,
    // whatever the desktop's language; the texts the program gives are its own and stay as they
    // are, and so do numbers, which never go through the locale. Without the translation the
    // toolkit speaks English.
    auto texts = std::make_unique<QTranslator>();
    if (texts->load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(texts.get());
        qtTexts_ = std::move(texts);
    }
}

TApplication::~TApplication()
{
    // Later windows first: a window owned by another goes before its owner.
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
        delete it->data();
    forms_.clear();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    QApplication::setQuitOnLastWindowClosed(false);
    // The windows' fixed layouts are measured in "MS Sans Serif" 8 pt. Where that face is
    // missing, an Arial-metric face stands in, condensed to the narrower advance of the
    // original so that every text keeps inside its window; failing that, the system's sans.
    const QString face = QStringLiteral("MS Sans Serif");
    QFont::insertSubstitutions(face, {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                      QStringLiteral("Arial"), QStringLiteral("Nimbus Sans")});
    QFont font(face);
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    if (QFontInfo(font).family() != face)
        font.setStretch(96);
    QApplication::setFont(font);
    QApplication::setStyle(new HintStyle(HintPause));
    // The executable's main icon, when it carries one, is every window's icon.
    if (QFile::exists(QStringLiteral(":/MAINICON")))
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
    app_->installEventFilter(this);
    connect(app_.get(), &QGuiApplication::focusWindowChanged, this, &TApplication::focusWindowChanged);
}

QString TApplication::Title() const
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName().section(u'.', 0, 0);
    return name.isEmpty() ? name : name.left(1) + name.mid(1).toLower();
}

TForm* TApplication::MainForm() const
{
    return mainForm_.data();
}

void TApplication::adopt(TForm* form)
{
    forms_.emplace_back(form);
    if (!mainForm_)
        mainForm_ = form;
}

bool TApplication::freeClosed(TForm* form)
{
    // Only a form still alive: one freed with its owner leaves the reference behind.
    const auto it = std::find(forms_.begin(), forms_.end(), form);
    if (!form || it == forms_.end() || form == mainForm_ || form->isVisible())
        return false;
    forms_.erase(it);
    form->deleteLater();  // later: it may still be on its way out of a handler
    return true;
}

QWidget* TApplication::modalOwner() const
{
    return modalStack_.empty() ? nullptr : modalStack_.back();
}

void TApplication::Run()
{
    if (!mainForm_ || terminated_)
        return;
    mainForm_->Show();
    QApplication::exec();
}

void TApplication::Terminate()
{
    if (QueryEnd())
        terminateNow();
}

void TApplication::AddEndQuery(QObject* owner, std::function<bool()> query)
{
    std::erase_if(endQueries_, [](const auto& entry) { return entry.first.isNull(); });
    endQueries_.emplace_back(owner, std::move(query));
}

bool TApplication::QueryEnd()
{
    for (const auto& [owner, query] : std::vector(endQueries_))
        if (owner && !query())
            return false;
    return true;
}

void TApplication::terminateNow()
{
    terminated_ = true;
    // Posted, so the current message finishes first; every running loop ends with it.
    QTimer::singleShot(0, app_.get(), [] { QCoreApplication::exit(0); });
}

TForm* TApplication::formOf(QWindow* window) const
{
    if (!window)
        return nullptr;
    for (const auto& form : forms_)
        if (form && form->windowHandle() == window)
            return form.data();
    return nullptr;
}

void TApplication::focusWindowChanged(QWindow* window)
{
    const bool cameFromProgram = focusInProgram_;
    focusInProgram_ = window != nullptr;
    TForm* form = formOf(window);
    // Message boxes, menus and hints are not windows of the program's own. A window manager
    // may hand the focus to a window that has hidden meanwhile: it is on its way elsewhere.
    if (!form || form == activeForm_ || !form->isVisible())
        return;
    // A modal window that has hidden may hand the focus back before its loop has ended: that
    // is the return to the window beneath, no new activation.
    if (!modalStack_.empty() && !modalStack_.back()->isVisible() && form == activeBeforeModal_.back()) {
        activeForm_ = form;
        return;
    }
    // The whole program coming back from another one is no activation, nor is moving between
    // two windows that work side by side.
    const bool regained = !cameFromProgram && (!activeForm_.isNull() || activeFreed_);
    const bool companions =
        cameFromProgram && (form->CompanionOf(activeForm_) || (activeFreed_ && form == freedCompanion_));
    activeForm_ = form;
    activeFreed_ = false;
    freedCompanion_.clear();
    if (!regained && !companions) {
        QPointer<TForm> target = form;
        QTimer::singleShot(0, form, [target] {
            if (target && target->isVisible())
                target->DoActivate();
        });
    }
}

void TApplication::formFreed(TForm* form)
{
    // Freeing a window changes no focus: where the focus goes next is judged as if it still
    // were there. Only with the main window the program has no window left.
    if (form != activeForm_ || form == mainForm_)
        return;
    activeFreed_ = true;
    freedCompanion_ = form->companionOf_;
}

void TApplication::beginModal(TForm* form)
{
    activeBeforeModal_.push_back(activeForm_);
    modalStack_.push_back(form);
    activeForm_ = form;
    activeFreed_ = false;
}

void TApplication::endModal()
{
    modalStack_.pop_back();
    // Focus going back to the window beneath is no new activation.
    activeForm_ = activeBeforeModal_.back();
    activeBeforeModal_.pop_back();
    activeFreed_ = false;
}

QString TApplication::ExceptionText(const QString& message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void TApplication::ShowException(const Exception& e)
{
    MessageBox(ExceptionText(e.Message), Title(), MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const QString& text, const QString& caption, int flags)
{
    QMessageBox box;
    box.setWindowTitle(caption);
    box.setText(text);
    CentreOnScreen(&box);
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    if ((flags & 0x0F) == MB_YESNOCANCEL || (flags & 0x0F) == MB_YESNO) {
        QPushButton* yes = box.addButton(QStringLiteral("Ano"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("Ne"), QMessageBox::NoRole);
        // Without Cancel, Esc and the close box answer No.
        QPushButton* cancel = (flags & 0x0F) == MB_YESNOCANCEL
                                  ? box.addButton(QStringLiteral("Storno"), QMessageBox::RejectRole)
                                  : nullptr;
        box.setDefaultButton(yes);
        box.setEscapeButton(cancel ? cancel : no);
        box.exec();
        return box.clickedButton() == yes ? IDYES : box.clickedButton() == no || !cancel ? IDNO : IDCANCEL;
    }
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if ((flags & 0x0F) == MB_OKCANCEL)
        cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel ? cancel : ok);
    box.exec();
    return box.clickedButton() == ok ? IDOK : IDCANCEL;
}

bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    // A window's own keys win over the focused control's use of them: the override is kept
    // from the control, so the window's shortcut runs.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* form = qobject_cast<TForm*>(static_cast<QWidget*>(watched)->window());
        if (form && form->HasKey(QKeySequence(key->keyCombination()))) {
            key->ignore();
            return true;
        }
    }
    // Every control with a hint shows it, for HintHidePause, whatever its window's setting.
    if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->toolTip().isEmpty()) {
            auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), HintHidePause);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
