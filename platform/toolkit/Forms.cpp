#include "toolkit/Forms.h"
#include "toolkit/Application.h"
#include "toolkit/ScreenCentre.h"
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <QVBoxLayout>

TForm::TForm(QWidget* owner) : QWidget(owner, Qt::Window), layout_(new QVBoxLayout(this)), client_(new QWidget(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    layout_->addWidget(client_);
    client_->setAutoFillBackground(false);
    // Moves over the background reach the window; controls take their own.
    client_->setMouseTracking(true);
    client_->installEventFilter(this);
    applyFlags();
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client_ && event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        const QPoint at = move->position().toPoint();
        // A move over a control that does not track the mouse arrives here as well.
        if (OnMouseMove && !client_->childAt(at))
            OnMouseMove(move->modifiers(), at.x(), at.y());
    }
    return QWidget::eventFilter(watched, event);
}

TForm::~TForm()
{
    if (Application)
        Application->formFreed(this);
}

void TForm::SetClientSize(int width, int height)
{
    client_->setFixedSize(width, height);
    layout_->activate();  // fixes the window's own size at once, not only when shown
}

void TForm::SetBorderIcons(int icons)
{
    borderIcons_ = icons;
    applyFlags();
}

void TForm::SetFormStyle(TFormStyle style)
{
    style_ = style;
    applyFlags();
}

void TForm::SetMenu(QMenuBar* menu)
{
    layout_->setMenuBar(menu);
    layout_->activate();
}

void TForm::applyFlags()
{
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (borderIcons_ & biMinimize)
        flags |= Qt::Window | Qt::WindowMinimizeButtonHint;
    else
        flags |= Qt::Dialog;
    if (borderIcons_ & biSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style_ == TFormStyle::fsStayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    const bool shown = isVisible();
    setWindowFlags(flags);
    if (shown)
        show();
}

void TForm::centre()
{
    if (placed_)
        return;
    placed_ = true;
    adjustSize();
    if (beside_ && beside_->isVisible())
        placeBeside();
    else
        CentreOnScreen(this);
}

void TForm::PlaceBeside(TForm* window)
{
    beside_ = window;
}

void TForm::placeBeside()
{
    // Our frame is not known before the window manager has placed us: it is taken to be as
    // wide as the other window's.
    const QRect other = beside_->frameGeometry();
    const int frame = other.width() - beside_->width();
    const int width = this->width() + frame;
    const QRect screen = beside_->screen()->availableGeometry();
    constexpr int gap = 8;
    int x = other.right() + 1 + gap;
    if (x + width > screen.right() + 1)
        x = std::max(screen.left(), other.left() - gap - width);
    move(x, std::max(screen.top(), other.top()));
}

void TForm::AddKey(const QKeySequence& key, std::function<void()> action)
{
    keys_.append(key);
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [action = std::move(action)] { action(); });
}

bool TForm::HasKey(const QKeySequence& key) const
{
    return keys_.contains(key);
}

bool TForm::CompanionOf(const TForm* window) const
{
    return window && (companionOf_ == window || window->companionOf_ == this);
}

void TForm::focusFirstControl()
{
    if (focusWidget())
        return;
    // The first control in tab order takes the focus.
    QWidget* w = nextInFocusChain();
    while (w && w != this) {
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
        w = w->nextInFocusChain();
    }
}

void TForm::Show()
{
    centre();
    show();
    focusFirstControl();
    raise();
    activateWindow();
}

int TForm::ShowModal()
{
    ModalResult = 0;
    setWindowModality(Qt::ApplicationModal);
    keepAboveBlockedWindow();
    Application->beginModal(this);
    Show();
    DoActivate();
    if (isVisible() && !Application->Terminated()) {
        QEventLoop loop;
        modalLoop_ = &loop;
        loop.exec(QEventLoop::DialogExec);
        modalLoop_ = nullptr;
    }
    if (isVisible())
        hide();
    Application->endModal();
    setWindowModality(Qt::NonModal);
    return ModalResult;
}

void TForm::keepAboveBlockedWindow()
{
    // Without an owner, the window manager would let the blocked window come up over this one
    // (Alt+Tab, the taskbar) and hide it while the program ignores that window's input.
    if (parentWidget())
        return;
    QWidget* blocked = Application->modalOwner();
    if (!blocked)
        blocked = Application->MainForm();
    if (!blocked || blocked == this)
        return;
    winId();  // the native window, to tell the window manager
    windowHandle()->setTransientParent(blocked->window()->windowHandle());
}

void TForm::DoActivate()
{
    if (OnActivate)
        OnActivate();
}

void TForm::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    TCloseAction action = TCloseAction::caHide;
    if (OnClose)
        OnClose(action);
    if (action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    const bool ends = Application && Application->MainForm() == this;
    if (ends && !Application->QueryEnd()) {
        event->ignore();
        return;
    }
    event->accept();
    if (ends)
        Application->terminateNow();
}

void TForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (modalLoop_ && !isVisible())  // not when merely minimised
        modalLoop_->quit();
}
