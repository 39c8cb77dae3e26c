#pragma once
// Shared pieces of the test programs: a fresh folder with its own quervo.db, a second
// connection to check what the file holds, and a watcher that answers message boxes.
#include "TestFolder.h"
#include "toolkit/Application.h"
#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// What a message box showed before it was answered.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QRect frame;  // where the box stood, frame included
};

// Answers every message box that appears while it lives, pressing the button named answer
// (by default the one Enter presses), and keeps what each box showed.
class BoxWatcher : public QObject {
public:
    explicit BoxWatcher(QString answer = {});
    QList<SeenBox> seen;
    // What a box must show before it is answered (say, where it stands once the window manager
    // has placed it); 5 s after a box first shows it is answered anyway, for the test to fail.
    std::function<bool(const QMessageBox*)> Ready;

private:
    void poll();
    QString answer_;
    QTimer timer_;
    QPointer<QMessageBox> candidate_;
    QRect candidateFrame_;
    QElapsedTimer candidateShown_;
};

// Closes the splash window as soon as it shows, as a user may, and counts how often it showed.
class SplashCloser : public QObject {
public:
    SplashCloser();
    int shown = 0;

private:
    void poll();
    QTimer timer_;
    QPointer<QWidget> last_;  // the splash last seen
};

// A fresh folder holding a small tib, and a new main window shown over it, for each test; the
// splash the main window opens at its first activation is closed at once.
class MainWindowFixture {
public:
    void SetUp();     // from the test's init()
    void TearDown();  // from the test's cleanup()
    TestFolder& Folder() { return *folder_; }

private:
    std::unique_ptr<TestFolder> folder_;
    std::unique_ptr<SplashCloser> splash_;
};

// The message the three commands of the main window show for every failure.
extern const QString TextA;

// Runs the main window's commands as a user does: "O:text" (Otevři with Memo1 = text), "Z"
// (Zavři), "E:text" (ExecSQL with Memo2 = text), "M:text" (Memo1 = text only) and "G:text"
// (type text into the grid's current cell, then Down). A long text is pasted over what the box
// held. Returns, step by step, each message shown ("A" for TextA) or "-" for none.
QStringList RunCommands(const QStringList& steps);

// The widget with the keyboard focus, where keys go; after a message box the focus comes back to
// the window shortly. The main window's grid if nothing has it.
QWidget* FocusedWidget();
// A key pressed, or each character of a text typed, into whatever has the focus then.
void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void TypeText(const QString& text);

// Whether the box, as shown, wraps a line at a point strictly inside piece (its first place in
// the box's text): what a case about wrap points needs to hold at the box's size and font.
class TMemo;
bool WrapsInside(const TMemo* box, const QString& piece);
// The practice window's first change task (change) or first query task; -1 if there is none.
int FirstPracticeTask(bool change);

// Waits until the focus window has stayed the same for about 200 ms: a window manager hands
// focus over late, and requests made in between bounce.
void settleFocus();
// Whether w has the keyboard focus as the user sees it: its window is the focus window.
bool isFocused(QWidget* w);

// Opens a modal window by triggering action; once ready() holds and the focus has settled,
// runs drive, then closes the window (unless drive did) and returns when the modal call has
// returned. A watchdog closes a window left stuck open. True if drive ran and the watchdog
// did not have to step in.
bool DriveModal(QAction* action, const std::function<QWidget*()>& window, const std::function<bool()>& ready,
                const std::function<void()>& drive);


#define QUERVO_TEST_MAIN(TestClass)                         \
    int main(int argc, char** argv)                         \
    {                                                       \
        TApplication application(argc, argv);               \
        Application->Initialize();                          \
        TestClass tc;                                       \
        QTEST_SET_MAIN_SOURCE_PATH                          \
        return QTest::qExec(&tc, argc, argv);               \
    }
