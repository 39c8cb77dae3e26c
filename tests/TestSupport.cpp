/*
 * Helpers that drive the program's windows like a user and report what came up. Timers make this
 * work: a modal window or message box holds up the code that opened it, but its own event loop
 * still runs the polls and queued calls here, which answer, close or drive it. RunCommands reads
 * its results from a BoxWatcher, and the fixture counts splashes with a SplashCloser. The key and
 * modal helpers wait for the focus first, because it arrives late after a window closes.
 */
#include "TestSupport.h"
#include "Unit6.h"
#include "Unit1.h"
#include "Unit3.h"
#include "db/Session.h"
#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QPushButton>
#include <QApplication>
#include <QClipboard>
#include <QTableView>
#include <QDir>
#include <QElapsedTimer>
#include <QWindow>
#include <QFile>
#include <QTextBlock>
#include <QTextLayout>
#include <sqlite3.h>

BoxWatcher::BoxWatcher(QString answer) : answer_(std::move(answer))
{
    connect(&timer_, &QTimer::timeout, this, &BoxWatcher::poll);
    timer_.start(20);
}

void BoxWatcher::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    // Answered once the window manager has placed it: the same frame on two polls in a row.
    if (box != candidate_)
        candidateShown_.start();
    // A new or moved box is only noted here, so the earliest answer comes one poll (20 ms) later.
    // A move does not restart candidateShown_, which counts from the first sight of the box.
    if (box != candidate_ || box->frameGeometry() != candidateFrame_) {
        candidate_ = box;
        candidateFrame_ = box->frameGeometry();
        return;
    }
    if (Ready && !Ready(box) && candidateShown_.elapsed() < 5000)
        return;
    SeenBox s;
    s.title = box->windowTitle();
    s.text = box->text();
    s.icon = box->icon();
    s.frame = box->frameGeometry();
    // The default button is the fallback when answer_ is empty or no button has that text.
    QAbstractButton* press = box->defaultButton();
    for (QAbstractButton* b : box->buttons()) {
        s.buttons << b->text();
        if (!answer_.isEmpty() && b->text() == answer_)
            press = b;
    }
    // Recorded before the click, so whatever runs once the box closes already finds it in seen.
    seen << s;
    if (press)
        press->click();
}

SplashCloser::SplashCloser()
{
    connect(&timer_, &QTimer::timeout, this, &SplashCloser::poll);
    timer_.start(10);
}

void SplashCloser::poll()
{
    if (Form3 && Form3->isVisible()) {
        // Several polls may see the same splash; it counts once. last_ turns null when that splash
        // is deleted, so a later one counts again.
        if (last_ != Form3)
            ++shown;
        last_ = Form3;
        Form3->Close();
    }
}

void MainWindowFixture::SetUp()
{
    folder_ = std::make_unique<TestFolder>();
    MakeSmallTib(*folder_);
    // Must be running before Show(), since the splash opens when the main window is first
    // activated.
    splash_ = std::make_unique<SplashCloser>();
    Application->CreateForm(Form1);
    Form1->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QTRY_COMPARE(splash_->shown, 1);
    QTRY_VERIFY((!Form3 || !Form3->isVisible()) && !QApplication::activeModalWidget());
}

void MainWindowFixture::TearDown()
{
    // The main window opens the splash at its first activation only: closing a modal window
    // or a message box over it must not bring it back.
    const int splashes = splash_ ? splash_->shown : 1;
    // The count was taken above, before the closer goes; 1 stands in if SetUp never got as far as
    // making it.
    splash_.reset();
    delete Form1;
    Form1 = nullptr;
    folder_.reset();
    // Comes last because a failing QCOMPARE returns at once and would skip the clearing up.
    QCOMPARE(splashes, 1);
}

QWidget* FocusedWidget()
{
    (void)QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000);
    return QApplication::focusWidget() ? QApplication::focusWidget() : Form1->DBGrid1->View();
}

void PressKey(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(FocusedWidget(), Qt::Key(key), modifiers);
}

void TypeText(const QString& text)
{
    for (QChar c : text) {
        // Looked up for each character, as a key may move the focus. Characters from 0x80 up, such
        // as á, go as text with no key code.
        QWidget* target = FocusedWidget();
        if (c.unicode() < 0x80)
            QTest::keyClick(target, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void settleFocus()
{
    QWindow* last = QGuiApplication::focusWindow();
    QElapsedTimer stable;
    stable.start();
    QElapsedTimer total;
    total.start();
    // Each change of focus window restarts the 200 ms; after 5 s in all it gives up without
    // reporting it.
    while (stable.elapsed() < 200 && total.elapsed() < 5000) {
        QTest::qWait(20);
        if (QGuiApplication::focusWindow() != last) {
            last = QGuiApplication::focusWindow();
            stable.restart();
        }
    }
}

bool isFocused(QWidget* w)
{
    return QGuiApplication::focusWindow() == w->windowHandle() && QApplication::activeWindow() == w;
}

bool DriveModal(QAction* action, const std::function<QWidget*()>& window, const std::function<bool()>& ready,
                const std::function<void()>& drive)
{
    bool driven = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, action, [&] {
        if (QWidget* w = window())
            w->close();
    });
    watchdog.start(30000);
    settleFocus();  // after an earlier window closed, the focus comes back late
    // Queued before trigger(), which blocks, so the modal window's own event loop runs it.
    QTimer::singleShot(0, action, [&] {
        // A failed QTRY_VERIFY returns only from this inner lambda, so the window is still closed
        // below and trigger() can return.
        [&] {
            QTRY_VERIFY(ready());
            settleFocus();
            drive();
        }();
        driven = true;
        if (QWidget* w = window(); w && w->isVisible())
            w->close();
    });
    action->trigger();  // returns when the modal window has closed
    // The single-shot watchdog is inactive once it has fired, so having had to close the window
    // gives false.
    return driven && watchdog.isActive();
}

bool WrapsInside(const TMemo* box, const QString& piece)
{
    const int start = int(box->toPlainText().indexOf(piece));
    if (start < 0 || piece.isEmpty())
        return false;
    QTextDocument* doc = box->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        doc->documentLayout()->blockBoundingRect(block);  // lays the block out if it is not yet
        const QString text = block.text();
        for (int i = 1; i < block.layout()->lineCount(); ++i) {
            const int inBlock = block.layout()->lineAt(i).textStart();
            // Document position, which matches toPlainText() as each block break counts as one
            // character. With start 10 and a piece of 4, line starts at 11 to 13 count, 10 and 14
            // do not.
            const int at = block.position() + inBlock;
            // A line that Shift+Enter broke was typed so, not wrapped.
            if (text[inBlock - 1] != QChar::LineSeparator && at > start && at < start + piece.size())
                return true;
        }
    }
    return false;
}

// The extern declaration in the header gives this const external linkage.
const QString TextA = QStringLiteral("Nastala chyba! Buď není uložen žádný SQL dotaz, nebo je chybný!");

QStringList RunCommands(const QStringList& steps)
{
    BoxWatcher watcher;
    QStringList shown;
    for (const QString& step : steps) {
        const QString text = step.mid(2);
        // Boxes from this index on belong to this step. A step that raises two adds two entries,
        // so the result can be longer than steps.
        const qsizetype before = watcher.seen.size();
        auto enter = [&](TMemo* memo) {
            if (text.size() < 100000) {
                memo->setPlainText(text);
                return;
            }
            memo->setFocus();
            memo->selectAll();
            QApplication::clipboard()->setText(text);
            QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        };
        switch (step.at(0).unicode()) {
        case 'O':
            enter(Form1->Memo1);
            QTest::mouseClick(Form1->Button4, Qt::LeftButton);
            break;
        case 'Z':
            QTest::mouseClick(Form1->Button5, Qt::LeftButton);
            break;
        case 'E':
            enter(Form1->Memo2);
            QTest::mouseClick(Form1->Button6, Qt::LeftButton);
            break;
        case 'M':
            enter(Form1->Memo1);
            break;
        case 'G':
            Form1->DBGrid1->View()->setFocus();
            for (QChar c : text) {
                (void)QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000);
                // Asked again for each character, since the first may open a cell editor that
                // takes the focus.
                QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Form1->DBGrid1->View();
                QTest::keyClick(target, char(c.unicode()));
            }
            // Down leaves the row; a message may follow a little later, hence the wait of up to
            // 100 ms, which a step without one uses up in full.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Form1->DBGrid1->View(),
                            Qt::Key_Down);
            (void)QTest::qWaitFor([&] { return watcher.seen.size() > before; }, 100);
            break;
        }
        for (qsizetype i = before; i < watcher.seen.size(); ++i)
            shown << (watcher.seen[i].text == TextA ? QStringLiteral("A") : watcher.seen[i].text);
        if (watcher.seen.size() == before)
            shown << QStringLiteral("-");
    }
    return shown;
}

int FirstPracticeTask(bool change)
{
    // Needs the practice window to exist already, as Form6 is used unchecked.
    const QList<PracticeTask>& tasks = Form6->Tasks().Tasks;
    for (int i = 0; i < tasks.size(); ++i)
        if (tasks.at(i).IsChange() == change)
            return i;
    return -1;
}
