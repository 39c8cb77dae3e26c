// When the main window is activated: once on first show, and not again when focus comes back
// from a modal window, a message box, another program, or after minimise and restore.
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit3.h"
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QWindow>

namespace {

// Another program takes the focus and keeps it while it lives.
void focusAnotherProgram(QProcess& program)
{
    program.start("xmessage", {"-geometry", "+300+0", "another program"});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == nullptr, 5000);
    settleFocus();
}

// The user clicks back into the main window; then the other program ends.
void comeBack(QProcess& program)
{
    Form1->activateWindow();
    QTRY_VERIFY(isFocused(Form1));
    settleFocus();
    program.kill();
    program.waitForFinished();
}

// Another program takes the focus; then the user clicks back into the main window.
void focusAnotherProgramAndComeBack()
{
    QProcess program;
    focusAnotherProgram(program);
    comeBack(program);
}

// A second window of the program's own, shown and focused.
TForm* showOtherWindow()
{
    TForm* other = nullptr;
    Application->CreateForm(other);
    other->SetClientSize(120, 80);
    other->move(0, 0);
    other->Show();
    [&] { QTRY_VERIFY(isFocused(other)); }();
    settleFocus();
    return other;
}

}  // namespace

class TestActivation : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void activatedOnceOnFirstShow();
    void notAfterModalWindowCloses();
    void notAfterModalWindowClosesByKey();
    void notAfterMessageBoxCloses();
    void notWhenProgramRegainsFocus();
    void notAfterMinimiseAndRestore();
    void againWhenFocusComesFromAnotherOwnWindow();
    void notWhenProgramRegainsFocusOnAnotherOwnWindow();
    void notBetweenCompanionWindows();
    void notWhenProgramRegainsFocusAfterItsWindowWasFreed();
    void closeButtonEndsProgram();  // last: it ends the application's loop for good

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::unique_ptr<TestFolder> folder_;
    int activations_ = 0;
    int splashes_ = 0;  // each activation opens the splash window
};

bool TestActivation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && qobject_cast<TForm3*>(watched))
        ++splashes_;
    return false;
}

void TestActivation::init()
{
    folder_ = std::make_unique<TestFolder>();
    activations_ = 0;
    splashes_ = 0;
    qApp->installEventFilter(this);
    Application->CreateForm(Form1);
    Form1->OnActivate = [this] {
        ++activations_;
        Form1->FormActivate(Form1);
    };
    Form1->Show();
    // The splash opens at once and closes itself after a second; then the main window has
    // the focus again, without being activated anew.
    QTRY_COMPARE(splashes_, 1);
    QTRY_VERIFY(!Form3 || !Form3->isVisible());
    QTRY_VERIFY(isFocused(Form1));
    settleFocus();
}

void TestActivation::cleanup()
{
    QCOMPARE(splashes_, activations_);
    qApp->removeEventFilter(this);
    delete Form1;
    Form1 = nullptr;
    folder_.reset();
    settleFocus();
}

void TestActivation::activatedOnceOnFirstShow()
{
    QCOMPARE(activations_, 1);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form1->DBGrid1->View()));
}

void TestActivation::notAfterModalWindowCloses()
{
    TForm* modal = nullptr;
    Application->CreateForm(modal);
    modal->SetClientSize(150, 100);
    int modalActivations = 0;
    modal->OnActivate = [&] { ++modalActivations; };
    QTimer::singleShot(0, modal, [&] {
        QTRY_VERIFY(isFocused(modal));
        settleFocus();
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(modal));
        // The main window takes no input meanwhile: a click on Zavři, as the user would give
        // it through the window, does not reach the button.
        QSignalSpy clicks(Form1->Button5, &QAbstractButton::clicked);
        const QPoint at = Form1->Button5->mapTo(Form1, Form1->Button5->rect().center());
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(clicks.count(), 0);
        modal->Close();
    });
    modal->ShowModal();
    QTRY_VERIFY(isFocused(Form1));
    settleFocus();
    QCOMPARE(modalActivations, 1);
    QCOMPARE(activations_, 1);
}

void TestActivation::notAfterModalWindowClosesByKey()
{
    // Closed from its own key handler, the modal window hands the focus back before its modal
    // loop has ended.
    TForm* modal = nullptr;
    Application->CreateForm(modal);
    modal->SetClientSize(150, 100);
    auto* ok = new TButton(modal->Client(), QStringLiteral("OK"));
    SetBounds(ok, 40, 40, 75, 25);
    ok->OnClick = [modal] { modal->Close(); };
    QTimer::singleShot(0, modal, [&] {
        QTRY_VERIFY(isFocused(modal));
        settleFocus();
        QTest::keyClick(modal->windowHandle(), Qt::Key_Space);
    });
    modal->ShowModal();
    QTRY_VERIFY(isFocused(Form1));
    settleFocus();
    QCOMPARE(activations_, 1);
}

void TestActivation::notAfterMessageBoxCloses()
{
    BoxWatcher watcher;
    Form1->Memo1->setPlainText("selec");
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    QCOMPARE(watcher.seen.size(), 1);
    QTRY_VERIFY(isFocused(Form1));
    settleFocus();
    QCOMPARE(activations_, 1);
}

void TestActivation::notWhenProgramRegainsFocus()
{
    focusAnotherProgramAndComeBack();
    QCOMPARE(activations_, 1);
}

void TestActivation::notAfterMinimiseAndRestore()
{
    Form1->showMinimized();
    QTRY_VERIFY(Form1->isMinimized());
    settleFocus();
    Form1->showNormal();
    Form1->activateWindow();
    QTRY_VERIFY(isFocused(Form1));
    settleFocus();
    QCOMPARE(activations_, 1);
}

void TestActivation::againWhenFocusComesFromAnotherOwnWindow()
{
    TForm* other = showOtherWindow();
    QCOMPARE(activations_, 1);
    Form1->activateWindow();
    QTRY_VERIFY(isFocused(Form1));
    settleFocus();
    QCOMPARE(activations_, 2);
    delete other;
}

void TestActivation::notWhenProgramRegainsFocusOnAnotherOwnWindow()
{
    // The program loses the focus from one of its windows and gets it back on the main one.
    TForm* other = showOtherWindow();
    focusAnotherProgramAndComeBack();
    QCOMPARE(activations_, 1);
    delete other;
}

void TestActivation::notBetweenCompanionWindows()
{
    // A window that works beside the main one: the focus goes back and forth without
    // activating either.
    TForm* other = nullptr;
    Application->CreateForm(other);
    other->SetCompanionOf(Form1);
    other->SetClientSize(120, 80);
    other->move(0, 0);
    int otherActivations = 0;
    other->OnActivate = [&] { ++otherActivations; };
    other->Show();
    QTRY_VERIFY(isFocused(other));
    for (int i = 0; i < 2; ++i) {
        Form1->activateWindow();
        QTRY_VERIFY(isFocused(Form1));
        other->activateWindow();
        QTRY_VERIFY(isFocused(other));
    }
    settleFocus();
    QCOMPARE(activations_, 1);
    QCOMPARE(otherActivations, 0);
    delete other;
}

void TestActivation::notWhenProgramRegainsFocusAfterItsWindowWasFreed()
{
    // The window beside the main one had the focus when another program took it; meanwhile it
    // is closed and freed. Coming back into the main window is the program regaining the focus,
    // however the freed window went.
    TForm* other = showOtherWindow();
    other->SetCompanionOf(Form1);
    QPointer<TForm> freed = other;
    QProcess program;
    focusAnotherProgram(program);
    other->Close();
    Application->Release(other);
    QTRY_VERIFY(!freed);
    comeBack(program);
    QCOMPARE(activations_, 1);
}

void TestActivation::closeButtonEndsProgram()
{
    // Alt+F4, handled by the window manager as the close button is, ends the loop.
    bool timedOut = false;
    QTimer::singleShot(300, Form1, [] {
        QTRY_VERIFY(isFocused(Form1));
        QProcess::execute("xdotool", {"key", "alt+F4"});
    });
    QTimer::singleShot(8000, Form1, [&] {
        timedOut = true;
        Application->Terminate();
    });
    Application->Run();
    QVERIFY(!timedOut);
    QVERIFY(Application->Terminated());
    QVERIFY(!Form1->isVisible());
}

QUERVO_TEST_MAIN(TestActivation)
#include "test_activation.moc"
