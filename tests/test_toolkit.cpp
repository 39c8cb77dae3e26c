// The toolkit's message boxes, the default error box's text rule, and the form factory.
#include "TestSupport.h"
#include "toolkit/Forms.h"
#include "toolkit/StdCtrls.h"
#include <QPushButton>

// Drives message boxes and forms through the global Application object and compares what the user
// would see and get back. The two table-driven tests take their rows from the matching _data
// slots, which Qt Test runs first. Calls that block in a modal loop, MessageBox and ShowModal, are
// steered by zero-delay timers queued beforehand, whose lambdas act once that loop is running. The
// form tests create windows through CreateForm and delete them themselves, so a failed check that
// returns early skips that deletion.
class TestToolkit : public QObject {
    Q_OBJECT
private slots:
    void exceptionText_data();
    void exceptionText();
    void defaultErrorBox();
    void messageBoxKeys_data();
    void messageBoxKeys();
    void formFactory();
    void formCreatedDuringModalBelongsToIt();
    void closeQueryCanRefuse();
};

// The expected texts follow the last character's place relative to the full stop (0x2E). '!'
// (0x21) and ')' (0x29) sort below it and stay as they are, while '?' (0x3F), digits and letters
// sort above it and get a full stop added, so "Why?" becomes "Why?.".
void TestToolkit::exceptionText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "no such table: tib" << "no such table: tib.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("exclamation sorts before") << "Stop!" << "Stop!";
    QTest::newRow("paren sorts before") << "value (x)" << "value (x)";
    QTest::newRow("question mark sorts after") << "Why?" << "Why?.";
    QTest::newRow("digit") << "code 5" << "code 5.";
    QTest::newRow("accented letter") << "chyba v poli věk" << "chyba v poli věk.";
    QTest::newRow("empty") << "" << "";
}

void TestToolkit::exceptionText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(TApplication::ExceptionText(message), shown);
}

void TestToolkit::defaultErrorBox()
{
    // Must exist before ShowException: the box is already gone when that call returns, and only
    // the watcher's record is left to check.
    BoxWatcher watcher;
    Application->ShowException(Exception(QStringLiteral("constraint failed")));
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen[0].title, Application->Title());
    QCOMPARE(watcher.seen[0].text, QStringLiteral("constraint failed."));
    QCOMPARE(watcher.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(watcher.seen[0].buttons, QStringList{"OK"});
}

void TestToolkit::messageBoxKeys_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("buttons");
    // These lists are compared in order with what buttons() returns, so Storno has to stay first
    // in the three-button case.
    const QStringList ok{"OK"}, okCancel{"OK", "Cancel"}, yesNo{"Ano", "Ne"},
                      yesNoCancel{"Storno", "Ano", "Ne"};
    QTest::newRow("OK box, Enter") << int(MB_OK | MB_ICONERROR) << int(Qt::Key_Return) << int(IDOK) << ok;
    // With a single button Esc has nothing to cancel and gives the same answer as Enter.
    QTest::newRow("OK box, Esc") << int(MB_OK | MB_ICONERROR) << int(Qt::Key_Escape) << int(IDOK) << ok;
    QTest::newRow("OK/Cancel, Enter") << int(MB_OKCANCEL | MB_ICONQUESTION) << int(Qt::Key_Return) << int(IDOK)
                                      << okCancel;
    QTest::newRow("OK/Cancel, Esc") << int(MB_OKCANCEL | MB_ICONQUESTION) << int(Qt::Key_Escape) << int(IDCANCEL)
                                    << okCancel;
    QTest::newRow("Yes/No, Enter") << int(MB_YESNO | MB_ICONQUESTION) << int(Qt::Key_Return) << int(IDYES) << yesNo;
    QTest::newRow("Yes/No, Esc") << int(MB_YESNO | MB_ICONQUESTION) << int(Qt::Key_Escape) << int(IDNO) << yesNo;
    QTest::newRow("Yes/No/Cancel, Enter") << int(MB_YESNOCANCEL | MB_ICONQUESTION) << int(Qt::Key_Return) << int(IDYES)
                                          << yesNoCancel;
    QTest::newRow("Yes/No/Cancel, Esc") << int(MB_YESNOCANCEL | MB_ICONQUESTION) << int(Qt::Key_Escape) << int(IDCANCEL)
                                        << yesNoCancel;
}

void TestToolkit::messageBoxKeys()
{
    QFETCH(int, flags);
    QFETCH(int, key);
    QFETCH(int, answer);
    QFETCH(QStringList, buttons);
    QStringList shown;
    // Queued before MessageBox blocks, so it runs inside the box's own event loop. The captured
    // locals stay alive because this function cannot return before the box does.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        for (auto* b : box->buttons())
            shown << b->text();
        QTest::keyClick(box, Qt::Key(key));
    });
    // Repeats every five seconds and closes whatever modal window is active, so a box the key did
    // not dismiss fails the comparison instead of hanging the run.
    QTimer watchdog;
    watchdog.callOnTimeout([] {
        if (auto* w = QApplication::activeModalWidget())
            w->close();
    });
    watchdog.start(5000);
    QCOMPARE(Application->MessageBox("Delete record?", "Confirm", flags), answer);
    QCOMPARE(shown, buttons);
}

void TestToolkit::formFactory()
{
    TForm* a = nullptr;
    TForm* b = nullptr;
    Application->CreateForm(a);
    // The next CreateForm overwrites the pointer in a without deleting the earlier window, so its
    // address is kept here for the checks and the final delete.
    TForm* first = a;
    Application->CreateForm(a);
    Application->CreateForm(b);
    QVERIFY(a != first);  // every creation is a new window, kept in the global
    QCOMPARE(Application->MainForm(), first);
    a->SetClientSize(200, 100);
    QCOMPARE(a->Client()->size(), QSize(200, 100));
    // Equal limits mean the user cannot resize the window.
    QCOMPARE(a->minimumSize(), a->maximumSize());
    delete b;
    delete a;
    delete first;
}

void TestToolkit::formCreatedDuringModalBelongsToIt()
{
    // A window made while a modal one runs takes clicks; one made before it does not.
    auto withButton = [](TForm*& form, int& clicks) {
        // The form is taken by reference to pointer, so CreateForm fills the caller's variable.
        Application->CreateForm(form);
        form->SetClientSize(60, 40);
        auto* button = new TButton(form->Client(), QStringLiteral("B"));
        SetBounds(button, 0, 0, 60, 40);
        button->OnClick = [&clicks] { ++clicks; };
    };
    auto clickButton = [](TForm* form) {
        // Clicking the native window rather than the widget sends the event through Qt's modal
        // blocking, which is what is being tested. The form must have been shown, or
        // windowHandle() is null; (30, 20) is the middle of the 60 by 40 button.
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, form->Client()->mapTo(form, QPoint(30, 20)));
    };
    int outerClicks = 0, innerClicks = 0;
    TForm* outer = nullptr;
    TForm* modal = nullptr;
    TForm* inner = nullptr;
    withButton(outer, outerClicks);
    outer->move(0, 0);
    outer->Show();
    QVERIFY(QTest::qWaitForWindowExposed(outer));
    Application->CreateForm(modal);
    modal->SetClientSize(100, 100);
    modal->OnActivate = [&] {
        // Activation can happen more than once, for instance when focus returns from the inner
        // window, and only the first may create it.
        if (!inner) {
            withButton(inner, innerClicks);
            inner->Show();
        }
    };
    QTimer::singleShot(0, modal, [&] {
        QTRY_VERIFY(inner && QTest::qWaitForWindowExposed(inner));
        QCOMPARE(inner->parentWidget(), static_cast<QWidget*>(modal));
        clickButton(inner);
        clickButton(outer);
        modal->Close();
    });
    QCOMPARE(modal->ShowModal(), 0);
    QVERIFY(!modal->isVisible());
    QCOMPARE(innerClicks, 1);
    QCOMPARE(outerClicks, 0);
    // The same click now counts, which shows that the earlier one was held back by the modal
    // window and not aimed wrongly.
    clickButton(outer);
    QCOMPARE(outerClicks, 1);
    delete modal;  // takes the window it owns with it
    delete outer;
}

void TestToolkit::closeQueryCanRefuse()
{
    TForm* form = nullptr;
    Application->CreateForm(form);
    bool allow = false;
    int closes = 0;
    form->OnCloseQuery = [&](bool& canClose) { canClose = allow; };
    form->OnClose = [&](TCloseAction&) { ++closes; };
    form->Show();
    // A refusal stops the close before OnClose, so the counter stays at 0 and the window stays
    // visible.
    form->Close();
    QVERIFY(form->isVisible());
    QCOMPARE(closes, 0);
    allow = true;
    form->Close();
    QVERIFY(!form->isVisible());
    QCOMPARE(closes, 1);
    // The accepted close only hid the form; the object still has to be deleted.
    delete form;
}

QUERVO_TEST_MAIN(TestToolkit)
#include "test_toolkit.moc"
