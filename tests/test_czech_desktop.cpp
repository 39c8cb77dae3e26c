// The program on a Czech, an English or a plain C desktop (QUERVO_DESKTOP_LOCALE names the one
// this run stands for): the toolkit's own texts come in Czech on each, the program's own texts
// and numbers stay exactly as they are.
#include "TestSupport.h"
#include "Unit1.h"
#include "dbctrls/GridModel.h"
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>

class TestCzechDesktop : public QObject {
    Q_OBJECT
private slots:
    void init() { fixture_.SetUp(); }
    void cleanup() { fixture_.TearDown(); }
    void statementBoxMenuInCzech();
    void programTextsStayTheirOwn();

private:
    MainWindowFixture fixture_;
};

void TestCzechDesktop::statementBoxMenuInCzech()
{
    QCOMPARE(QLocale::system().name(), qEnvironmentVariable("QUERVO_DESKTOP_LOCALE"));
    QPlainTextEdit* box = Form1->Memo1;
    box->setPlainText(QStringLiteral("select * from tib"));
    box->setFocus();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), box->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box->viewport(), &event);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text().section(u'\t', 0, 0).remove(u'&');
    menu->close();
    QVERIFY2(texts.contains(QStringLiteral("Zpět")), qPrintable(texts.join(u'|')));
    for (const char* czech : {"Vyjmout", "Kopírovat", "Vložit", "Smazat", "Vybrat vše"})
        QVERIFY2(texts.contains(QString::fromUtf8(czech)), qPrintable(texts.join(u'|')));
    QVERIFY2(!texts.contains(QStringLiteral("Paste")), qPrintable(texts.join(u'|')));
}

void TestCzechDesktop::programTextsStayTheirOwn()
{
    // A number keeps its decimal point, whatever the desktop's decimal comma.
    QCOMPARE(RunCommands({"O:select * from tib", "E:update tib set plat = 39500.5 where rowid = 1"}),
             (QStringList{"-", "-"}));
    QCOMPARE(Form1->DBGrid1->Model()->index(0, 4).data().toString(), QStringLiteral("39500.5"));
    Form1->DBGrid1->setFocus();
    QTRY_VERIFY(Form1->DBGrid1->View()->hasFocus());
    BoxWatcher watcher(QStringLiteral("Cancel"));
    PressKey(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen[0].title, QStringLiteral("Confirm"));
    QCOMPARE(watcher.seen[0].text, QStringLiteral("Delete record?"));
    QCOMPARE(watcher.seen[0].buttons, (QStringList{"OK", "Cancel"}));
}

QUERVO_TEST_MAIN(TestCzechDesktop)
#include "test_czech_desktop.moc"
