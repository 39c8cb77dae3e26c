// What the grid's cells show of NULL, and what Ctrl+C and Ctrl+Shift+C copy out of the grid to
// the real clipboard, driven through the main window's grid as a user does it.
#include "TestSupport.h"
#include "Unit1.h"
#include "dbctrls/GridModel.h"
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QPalette>
#include <QTableView>

namespace {

GridModel* model()
{
    return Form1->DBGrid1->Model();
}

// A cell as "text" or, drawn in the placeholder colour, "(grey) text".
QString shown(int row, int column)
{
    const QModelIndex index = model()->index(row, column);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (!foreground.isValid())
        return index.data().toString();
    if (foreground.value<QBrush>() != QApplication::palette().brush(QPalette::PlaceholderText))
        return QStringLiteral("(other colour) ") + index.data().toString();
    return QStringLiteral("(grey) ") + index.data().toString();
}

QString clipboard()
{
    return QGuiApplication::clipboard()->text();
}

QLineEdit* editor()
{
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

const QString LongText = QString(1700, u'x') + QStringLiteral("konec");

}  // namespace

class TestGridCells : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nullIsNoText_data();
    void nullIsNoText();
    void nullInRowsEditedWrittenAndNew();
    void ctrlCCopiesTheWholeValue();
    void ctrlShiftCCopiesTheResult_data();
    void ctrlShiftCCopiesTheResult();
    void bigResultAsksFirst();

private:
    void open(const QString& sql);
    MainWindowFixture fixture_;
};

void TestGridCells::init()
{
    fixture_.SetUp();
    fixture_.Folder().Exec(QStringLiteral(
        "create table v (x, n integer);"
        "insert into v values (NULL, NULL), ('', 1), ('NULL', 2), (x'', 3), (42, 4), (1.5, NULL);"
        "create table c (a text, b integer, r real);"
        "insert into c values ('%1', 1, 0.1 + 0.2), (NULL, NULL, 2.5),"
        " ('a' || char(9) || 'b' || char(10) || 'c' || char(13, 10) || 'd', 3, 1e20);")
                                   .arg(LongText));
}

void TestGridCells::cleanup()
{
    fixture_.TearDown();
}

void TestGridCells::open(const QString& sql)
{
    Form1->Memo1->setPlainText(sql);
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    QVERIFY(Form1->Query1->Active());
    Form1->DBGrid1->setFocus();
    QTRY_VERIFY(Form1->DBGrid1->View()->hasFocus());
}

void TestGridCells::nullIsNoText_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("live");
    QTest::newRow("live") << "select * from v" << true;
    QTest::newRow("read-only") << "select * from v order by rowid" << false;
}

void TestGridCells::nullIsNoText()
{
    QFETCH(QString, sql);
    QFETCH(bool, live);
    // The grey must differ from the text's own colour, or a NULL would read as the text.
    QVERIFY(QApplication::palette().color(QPalette::PlaceholderText) != QApplication::palette().color(QPalette::Text));
    open(sql);
    QCOMPARE(Form1->Query1->CanModify(), live);
    QStringList cells;
    for (int row = 0; row < model()->rowCount(); ++row)
        cells << shown(row, 0) + " | " + shown(row, 1);
    QCOMPARE(cells, (QStringList{"(grey) NULL | (grey) NULL", " | 1", "NULL | 2", "(BLOB) | 3", "42 | 4",
                                 "1.5 | (grey) NULL"}));
}

void TestGridCells::nullInRowsEditedWrittenAndNew()
{
    open("select * from v");
    const auto stored = [&](const QString& column) {
        return fixture_.Folder().Column(QStringLiteral("select typeof(%1) from v order by rowid").arg(column));
    };
    // The editor opens empty on a NULL; closed unchanged, or emptied again, it leaves a NULL.
    PressKey(Qt::Key_F2);
    QVERIFY(editor());
    QCOMPARE(editor()->text(), QString());
    PressKey(Qt::Key_Return);
    PressKey(Qt::Key_Down);
    PressKey(Qt::Key_Up);
    TypeText("a");
    PressKey(Qt::Key_Backspace);
    QCOMPARE(editor()->text(), QString());
    PressKey(Qt::Key_Return);
    QCOMPARE(stored("x").first(), QStringLiteral("null"));
    QCOMPARE(shown(0, 0), QStringLiteral("(grey) NULL"));
    // A row just written shows its NULLs so.
    PressKey(Qt::Key_Right);
    TypeText("7");
    PressKey(Qt::Key_Down);
    QCOMPARE(fixture_.Folder().Column("select quote(x) || ',' || quote(n) from v where rowid = 1"),
             QStringList{"NULL,7"});
    QCOMPARE(stored("x").first(), QStringLiteral("null"));
    QCOMPARE(shown(0, 0) + " | " + shown(0, 1), QStringLiteral("(grey) NULL | 7"));
    // A new row holds no values before it is written: it shows nothing, then what it got.
    PressKey(Qt::Key_Insert);
    QCOMPARE(Form1->Query1->State(), TDataSetState::dsInsert);
    QCOMPARE(shown(1, 0) + " | " + shown(1, 1), QStringLiteral(" | "));
    TypeText("9");
    PressKey(Qt::Key_Up);
    QCOMPARE(fixture_.Folder().Column("select quote(x) || ',' || quote(n) from v where rowid = 7"),
             QStringList{"NULL,9"});
    QCOMPARE(Form1->Query1->RecNo(), qint64(0));
    QCOMPARE(shown(1, 0) + " | " + shown(1, 1), QStringLiteral("(grey) NULL | 9"));
    // Inserting and leaving a row again: the place shows the next row's NULLs once more.
    PressKey(Qt::Key_Down);
    PressKey(Qt::Key_Insert);
    QCOMPARE(shown(1, 0), QString());
    PressKey(Qt::Key_Escape);
    QCOMPARE(Form1->Query1->State(), TDataSetState::dsBrowse);
    QCOMPARE(shown(1, 0), QStringLiteral("(grey) NULL"));
}

void TestGridCells::ctrlCCopiesTheWholeValue()
{
    open("select * from c");
    QVERIFY(model()->DisplayText(0, 0).size() < LongText.size());  // the cell shows the start only
    PressKey(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard(), LongText);
    // A NULL copies as no text; a number as it shows.
    PressKey(Qt::Key_Down);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard(), QString());
    PressKey(Qt::Key_Right);
    PressKey(Qt::Key_Right);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard(), QStringLiteral("2.5"));
    // One cell's text keeps its tabs and line breaks.
    PressKey(Qt::Key_Down);
    PressKey(Qt::Key_Home);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard(), QStringLiteral("a\tb\nc\r\nd"));
    // With the cell editor open, Ctrl+C is the editor's: it copies what is selected there.
    PressKey(Qt::Key_Right);
    PressKey(Qt::Key_F2);
    TypeText("5");
    QVERIFY(editor());
    PressKey(Qt::Key_A, Qt::ControlModifier);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard(), QStringLiteral("35"));
    QVERIFY(editor());
    // The typing, not yet written, is what the row holds now, and what is copied.
    PressKey(Qt::Key_Return);
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    PressKey(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard(), QStringLiteral("35"));
    QCOMPARE(fixture_.Folder().Column("select b from c where rowid = 3"), QStringList{"3"});
}

void TestGridCells::ctrlShiftCCopiesTheResult_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("live") << "select * from c";
    QTest::newRow("read-only") << "select * from c order by rowid";
}

void TestGridCells::ctrlShiftCCopiesTheResult()
{
    QFETCH(QString, sql);
    open(sql);
    // The columns as the user sees them, after dragging the last one to the front; a live
    // result's hidden row identity is no column.
    QHeaderView* titles = Form1->DBGrid1->View()->horizontalHeader();
    titles->moveSection(2, 0);
    PressKey(Qt::Key_Down);  // from any cell
    PressKey(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard(), QStringLiteral("r\ta\tb\n"
                                         "0.3\t%1\t1\n"
                                         "2.5\t\t\n"
                                         "1e+20\ta b c d\t3\n")
                              .arg(LongText));
    QCOMPARE(Form1->Query1->RecNo(), qint64(1));
    if (!Form1->Query1->CanModify())
        return;
    // A new row nobody typed into is not in the result, nor in what is copied.
    PressKey(Qt::Key_Insert);
    QVERIFY(Form1->Query1->UntouchedNewRow());
    PressKey(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard().count(u'\n'), 4);
}

void TestGridCells::bigResultAsksFirst()
{
    fixture_.Folder().Exec(QStringLiteral("create table big (n integer);"
                                          "with recursive k(n) as (select 1 union all select n + 1 from k where n < 100000)"
                                          " insert into big select n from k;"));
    const auto copyAll = [] {
        QGuiApplication::clipboard()->setText(QStringLiteral("-"));
        BoxWatcher watcher(QStringLiteral("Ne"));
        PressKey(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        return watcher.seen;
    };
    // Up to the bound, the whole result goes without a word.
    open("select * from big");
    QVERIFY(copyAll().isEmpty());
    QString text = clipboard();
    QCOMPARE(text.count(u'\n'), 100'001);
    QVERIFY(text.startsWith(QStringLiteral("n\n1\n2\n")));
    QVERIFY(text.endsWith(QStringLiteral("\n100000\n")));
    // One row more, and it asks first; No copies nothing.
    BackToIdle();  // the result lets go of the file, as while the user looks on
    fixture_.Folder().Exec(QStringLiteral("insert into big values (100001)"));
    open("select * from big");
    const QList<SeenBox> seen = copyAll();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].title, QStringLiteral("Confirm"));
    QCOMPARE(seen[0].text, QStringLiteral("Výsledek má více než 100 000 řádků. Zkopírovat ho celý?"));
    QCOMPARE(seen[0].icon, QMessageBox::Question);
    QCOMPARE(seen[0].buttons, (QStringList{"Ano", "Ne"}));
    QCOMPARE(clipboard(), QStringLiteral("-"));
    {
        BoxWatcher watcher(QStringLiteral("Ano"));
        PressKey(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(watcher.seen.size(), 1);
    }
    text = clipboard();
    QCOMPARE(text.count(u'\n'), 100'002);
    QVERIFY(text.endsWith(QStringLiteral("\n100000\n100001\n")));
}

QUERVO_TEST_MAIN(TestGridCells)
#include "test_grid_cells.moc"
