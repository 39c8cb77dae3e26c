// The main window as a user meets it: layout, menu, statement boxes, hints, the grid's keys
// and scroll bar, and ending the program.
#include "TestSupport.h"
#include "Unit1.h"
#include "dbctrls/GridModel.h"
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>
#include <QWindow>

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void windowFrame();
    void tabOrder();
    void menu();
    void typedLines_data();
    void typedLines();
    void queryReachesEngineAsTyped_data();
    void queryReachesEngineAsTyped();
    void changeReachesEngineAsTyped();
    void memoKeys();
    void hints();
    void errorBoxCentredOnScreen();
    void gridKeysAndScrollBar();
    void gridColumnsMoveAndResize();
    void gridClickOnPartlyShownRow();
    void rowMarkShownOnCurrentRow();
    void zavritEndsProgram();  // last: it ends the application's loop for good

private:
    void openBig(int rows);
    MainWindowFixture fixture_;
};

void TestMainWindow::init()
{
    fixture_.SetUp();
}

void TestMainWindow::cleanup()
{
    fixture_.TearDown();
}

void TestMainWindow::layout_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("DBGrid1") << "DBGrid1" << QRect(0, 0, 497, 209) << QString();
    QTest::newRow("Memo1") << "Memo1" << QRect(16, 224, 225, 105) << "select * from tib";
    QTest::newRow("Button4") << "Button4" << QRect(48, 336, 75, 25) << "Otevři";
    QTest::newRow("Button5") << "Button5" << QRect(136, 336, 75, 25) << "Zavři";
    QTest::newRow("Button6") << "Button6" << QRect(336, 336, 73, 25) << "ExecSQL";
    QTest::newRow("Memo2") << "Memo2" << QRect(256, 224, 225, 105) << "";
    QTest::newRow("Label1") << "Label1" << QRect(360, 376, 0, 13) << "www.korvelo.example";
    QTest::newRow("Label2") << "Label2" << QRect(356, 392, 0, 13) << "info@korvelo.example";
}

void TestMainWindow::layout()
{
    QFETCH(QString, member);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    const std::map<QString, QWidget*> members = {
        {"DBGrid1", Form1->DBGrid1}, {"Memo1", Form1->Memo1},   {"Button4", Form1->Button4}, {"Button5", Form1->Button5},
        {"Button6", Form1->Button6}, {"Memo2", Form1->Memo2},   {"Label1", Form1->Label1},   {"Label2", Form1->Label2}};
    QWidget* w = members.at(member);
    QCOMPARE(w->parentWidget(), Form1->Client());
    QCOMPARE(w->pos(), geometry.topLeft());
    if (geometry.width() > 0)
        QCOMPARE(w->size(), geometry.size());
    else
        QVERIFY(w->height() >= 13 && w->height() <= 15);  // labels size themselves to their text
    if (auto* memo = qobject_cast<TMemo*>(w))
        QCOMPARE(memo->toPlainText(), text);
    else if (auto* button = qobject_cast<QPushButton*>(w))
        QCOMPARE(button->text(), text);
    else if (auto* label = qobject_cast<QLabel*>(w))
        QCOMPARE(label->text(), text);
}

void TestMainWindow::windowFrame()
{
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Korvelo - Quervo v1.0"));
    QCOMPARE(Form1->Client()->size(), QSize(499, 417));
    QCOMPARE(Form1->Client()->y(), Form1->MainMenu1->height());  // the menu bar lies above the client area
    QCOMPARE(Form1->minimumSize(), Form1->maximumSize());       // not resizable
    const Qt::WindowFlags f = Form1->windowFlags();
    QVERIFY(f & Qt::WindowMinimizeButtonHint);
    QVERIFY(f & Qt::WindowCloseButtonHint);
    QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
    // Centred on the screen, frame included, once the window manager has placed it.
    const QPoint centre = Form1->screen()->availableGeometry().center();
    QTRY_VERIFY2((Form1->frameGeometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(Form1->frameGeometry().center().x()).arg(Form1->frameGeometry().center().y())));
    QCOMPARE(Application->Title(), QStringLiteral("test_main_window"));
}

void TestMainWindow::tabOrder()
{
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form1->DBGrid1->View()));
    const QList<QWidget*> order = {Form1->Memo1, Form1->Button4, Form1->Button5, Form1->Button6, Form1->Memo2};
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form1->DBGrid1->View()));
}

void TestMainWindow::menu()
{
    const QList<QAction*> bar = Form1->MainMenu1->actions();
    // The practice window's command comes after the window's own three.
    QCOMPARE(bar.size(), 4);
    QCOMPARE(bar[0]->text(), QStringLiteral("&Soubor"));
    QCOMPARE(bar[1]->text(), QStringLiteral("&Příkazy SQL"));
    QCOMPARE(bar[2]->text(), QStringLiteral("&About ..."));
    QCOMPARE(bar[3]->text(), QStringLiteral("Pro&cvičování"));
    QVERIFY(bar[0]->menu());
    QVERIFY(!bar[1]->menu() && !bar[2]->menu() && !bar[3]->menu());  // commands on the bar itself
    const QList<QAction*> soubor = Form1->Soubor1->DropDown()->actions();
    QCOMPARE(soubor.size(), 1);
    QCOMPARE(soubor[0], static_cast<QAction*>(Form1->Zavt1));
    QCOMPARE(Form1->Zavt1->text(), QStringLiteral("&Zavřít"));
    // Alt+S opens the drop-down, once the window has the focus to take the key.
    QTRY_VERIFY(QGuiApplication::focusWindow() == Form1->windowHandle());
    settleFocus();
    QTest::keyClick(Form1->windowHandle(), Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(Form1->Soubor1->DropDown()->isVisible());
    QTest::keyClick(Form1->Soubor1->DropDown()->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(!Form1->Soubor1->DropDown()->isVisible());
}

void TestMainWindow::typedLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // A part of the text the box must wrap inside for the case to hold; empty for none.
    QTest::addColumn<QString>("wrapped");
    const QString sentence = "select jmeno, prijmeni, adresa, vek, plat from tib where vek > 30 and plat < 40000";
    QTest::newRow("long line") << sentence << QStringList{sentence} << sentence;
    QTest::newRow("word longer than the box") << QString(120, u'x') << QStringList{QString(120, u'x')} << QString(120, u'x');
    const QString constant = "\"Konstantinopolitánskýkonstantinopolitánskýkonstantinopolitánský\"";
    QTest::newRow("quoted constant at a wrap point") << "insert into tib (jmeno) values (" + constant + ")"
                                                     << QStringList{"insert into tib (jmeno) values (" + constant + ")"}
                                                     << constant;
    QTest::newRow("own line breaks kept, long lines whole")
        << "select jmeno, prijmeni, adresa, vek, plat\nfrom tib where vek > 30 and adresa = 'Kutná Hora'\n\norder by vek"
        << QStringList{"select jmeno, prijmeni, adresa, vek, plat", "from tib where vek > 30 and adresa = 'Kutná Hora'", "",
                       "order by vek"}
        << "from tib where vek > 30 and adresa = 'Kutná Hora'";
    QTest::newRow("last empty line") << "select 1\n" << QStringList{"select 1"} << "";
    QTest::newRow("inner empty line kept") << "a\n\nb\n" << QStringList{"a", "", "b"} << "";
    QTest::newRow("two empty lines at end") << "a\n\n" << QStringList{"a", ""} << "";
    QTest::newRow("empty box") << "" << QStringList{} << "";
    QTest::newRow("only a line break") << "\n" << QStringList{""} << "";
}

void TestMainWindow::typedLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, wrapped);
    TMemo* memo = Form1->Memo1;
    QCOMPARE(memo->size(), QSize(225, 105));
    memo->setPlainText(text);
    QVERIFY(wrapped.isEmpty() || WrapsInside(memo, wrapped));
    QCOMPARE(memo->Lines(), lines);
}

// Otevři hands the left box's lines as typed to the query: a wrap point inside a constant or a
// word changes nothing the engine gets.
void TestMainWindow::queryReachesEngineAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("wrapped");      // the part the box must wrap inside
    QTest::addColumn<QString>("handedOver");   // the query component's text
    QTest::addColumn<QStringList>("surnames");  // the rows shown, by prijmeni; empty: message A
    const QString where = "select * from tib where adresa = \"Jablonec nad Nisou\"";
    QTest::newRow("constant at a wrap point") << where << "\"Jablonec nad Nisou\"" << where + "\r\n"
                                              << QStringList{"Zeman"};
    const QString noSpaces = "select*from[tib]where[adresa]=(\"Jablonec\"||char(32)||\"nad\"||char(32)||\"Nisou\")";
    QTest::newRow("long line without spaces") << noSpaces << noSpaces << noSpaces + "\r\n" << QStringList{"Zeman"};
    QTest::newRow("own line breaks kept")
        << "select *\nfrom tib\nwhere adresa = 'Jablonec nad Nisou' or adresa = 'Zlín' order by vek\n" << ""
        << "select *\r\nfrom tib\r\nwhere adresa = 'Jablonec nad Nisou' or adresa = 'Zlín' order by vek\r\n"
        << QStringList{"Zeman", "Marek"};
    QTest::newRow("empty box") << "" << "" << "" << QStringList{};
}

void TestMainWindow::queryReachesEngineAsTyped()
{
    QFETCH(QString, text);
    QFETCH(QString, wrapped);
    QFETCH(QString, handedOver);
    QFETCH(QStringList, surnames);
    fixture_.Folder().Exec("insert into tib values ('Čeněk', 'Zeman', 'Jablonec nad Nisou', 55, 40100)");
    Form1->Memo1->setPlainText(text);
    QVERIFY(wrapped.isEmpty() || WrapsInside(Form1->Memo1, wrapped));
    QCOMPARE(RunCommands({"O:" + text}), QStringList{surnames.isEmpty() ? "A" : "-"});
    QCOMPARE(Form1->Query1->SQL->Text(), handedOver);
    QStringList shown;
    GridModel* m = Form1->DBGrid1->Model();
    for (int r = 0; r < m->rowCount(); ++r)
        shown << m->index(r, 1).data().toString();
    QCOMPARE(shown, surnames);
}

// ExecSQL stores a constant the right box wraps as typed, byte for byte.
void TestMainWindow::changeReachesEngineAsTyped()
{
    const QString insert = "insert into tib values (\"Jiří\", \"Dušek\", \"Kutná Hora\", 44, 36000),"
                           " (\"Věra\", \"Dušková\", \"Kutná Hora\", 42, 34500)";
    QCOMPARE(Form1->Memo2->size(), QSize(225, 105));
    Form1->Memo2->setPlainText(insert);
    QVERIFY(WrapsInside(Form1->Memo2, "\"Kutná Hora\""));
    QCOMPARE(RunCommands({"O:select * from tib", "E:" + insert}), (QStringList{"-", "-"}));
    QCOMPARE(Form1->DBGrid1->Model()->rowCount(), 5);  // the grid shows the change
    QCOMPARE(Form1->Query2->SQL->Lines(), QStringList{insert});
    QCOMPARE(fixture_.Folder().Column("select hex(adresa) from tib where prijmeni in ('Dušek', 'Dušková')"),
             (QStringList{"4B75746EC3A120486F7261", "4B75746EC3A120486F7261"}));
}

void TestMainWindow::memoKeys()
{
    TMemo* memo = Form1->Memo2;
    memo->setFocus();
    QTest::keyClicks(memo, "delete");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "from tib");
    QCOMPARE(memo->toPlainText(), QStringLiteral("delete\nfrom tib"));
    QTest::keyClick(memo, Qt::Key_Tab);
    QCOMPARE(memo->toPlainText(), QStringLiteral("delete\nfrom tib"));
    QVERIFY(!memo->hasFocus());
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Shift+Enter breaks the line too: the box hands over the lines as they were typed.
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(memo, "where vek > 3");
    QCOMPARE(memo->Lines(), (QStringList{"delete", "from tib", "where vek > 3"}));
}

void TestMainWindow::hints()
{
    const QList<std::pair<QWidget*, QString>> hints = {
        {Form1->Button4, "Otevře SQL dotaz z \"Query\" pomocí příkazu Open"},
        {Form1->Button5, "Zavře SQL dotaz z \"Query\" pomocí příkazu Close"},
        {Form1->Button6, "Provede příkazy obsažené v dotazu SQL pomocí příkazu Execsql"},
        {Form1->Label1, "Oficiální stránky"}};
    for (const auto& [w, text] : hints)
        QCOMPARE(w->toolTip(), text);
    QTRY_VERIFY(QGuiApplication::focusWindow() == Form1->windowHandle());
    // Rest on Button4: the hint comes after about 500 ms and goes after about 2500 ms more.
    QWindow* win = Form1->windowHandle();
    QTest::mouseMove(win, Form1->Client()->mapTo(Form1, QPoint(250, 300)));
    QTest::qWait(100);
    QElapsedTimer clock;
    QTest::mouseMove(win, Form1->Button4->mapTo(Form1, QPoint(10, 10)));
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 2000);
    const qint64 shownAt = clock.elapsed();
    QCOMPARE(QToolTip::text(), hints[0].second);
    QVERIFY2(shownAt >= 450 && shownAt <= 900, qPrintable(QString::number(shownAt)));
    // Straight on to the next button: its hint replaces the first at once.
    QTest::qWait(300);
    QTest::mouseMove(win, Form1->Button5->mapTo(Form1, QPoint(10, 10)));
    clock.restart();
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible() && QToolTip::text() == hints[1].second, 1000);
    QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));
    const qint64 secondShownAt = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 5000);
    const qint64 hiddenAfter = clock.elapsed() - secondShownAt;
    QVERIFY2(hiddenAfter >= 2300 && hiddenAfter <= 3200, qPrintable(QString::number(hiddenAfter)));
}

void TestMainWindow::errorBoxCentredOnScreen()
{
    Form1->move(0, 0);  // away from the centre, so a box centred on its parent would show it
    QTest::qWait(200);
    const QPoint centre = Form1->screen()->availableGeometry().center();
    BoxWatcher watcher;
    // Placed by the window manager, which may take its time on a busy machine.
    watcher.Ready = [&](const QMessageBox* box) { return (box->frameGeometry().center() - centre).manhattanLength() <= 2; };
    Form1->Memo1->setPlainText("selec");
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    QCOMPARE(watcher.seen.size(), 1);
    const QPoint boxCentre = watcher.seen[0].frame.center();
    QVERIFY2((boxCentre - centre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(boxCentre.x()).arg(boxCentre.y())));
}

void TestMainWindow::openBig(int rows)
{
    fixture_.Folder().Exec(QString("create table big (n integer, t text); with recursive c(i) as (select 1 union all"
                          " select i + 1 from c where i < %1) insert into big select i, 'r' || i from c").arg(rows));
    Form1->Memo1->setPlainText("select n, t from big");
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    QVERIFY(Form1->Query1->Active());
    Form1->DBGrid1->setFocus();
}

void TestMainWindow::gridKeysAndScrollBar()
{
    openBig(5000);
    TDBGrid* grid = Form1->DBGrid1;
    TQuery* q = Form1->Query1;
    QScrollBar* bar = grid->VertScrollBar();
    const int page = grid->VisibleRowCount();
    QVERIFY(page >= 8 && page <= 12);
    // The end is not known yet: three positions.
    QCOMPARE(q->KnownRecordCount(), qint64(-1));
    QCOMPARE(bar->maximum(), 2);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(q->RecNo(), qint64(1));
    QCOMPARE(bar->value(), 1);
    QTest::keyClick(grid, Qt::Key_PageDown);
    QCOMPARE(q->RecNo(), qint64(1 + page));
    // The page moves with the row: the row keeps its place in the window.
    QCOMPARE(grid->CurrentWindowRow(), 1);
    QCOMPARE(grid->Model()->index(0, 0).data().toString(), QString::number(page + 1));
    QTest::keyClick(grid, Qt::Key_PageUp);
    QCOMPARE(q->RecNo(), qint64(1));
    QTest::keyClick(grid, Qt::Key_Up);
    QTest::keyClick(grid, Qt::Key_Up);
    QCOMPARE(q->RecNo(), qint64(0));
    // Ctrl+End: the last row, shown at the bottom; now the bar is proportional.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(q->RecNo(), qint64(4999));
    QCOMPARE(grid->Model()->index(grid->CurrentWindowRow(), 0).data().toString(), QStringLiteral("5000"));
    QCOMPARE(bar->maximum(), 4999);
    QCOMPARE(bar->value(), 4999);
    // Paging from the end and back to it: the row stays at the bottom of the window.
    const int bottom = grid->CurrentWindowRow();
    QTest::keyClick(grid, Qt::Key_PageUp);
    QCOMPARE(q->RecNo(), qint64(4999 - page));
    QCOMPARE(grid->CurrentWindowRow(), bottom);
    QTest::keyClick(grid, Qt::Key_PageDown);
    QTest::keyClick(grid, Qt::Key_PageDown);
    QCOMPARE(q->RecNo(), qint64(4999));
    QCOMPARE(grid->CurrentWindowRow(), bottom);
    QCOMPARE(grid->Model()->index(bottom, 0).data().toString(), QStringLiteral("5000"));
    // Down on the last row of a live result appends a new row; leaving it unchanged drops it.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(q->RecNo(), qint64(5000));
    QCOMPARE(q->State(), TDataSetState::dsInsert);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(q->RecNo(), qint64(5000));
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(q->State(), TDataSetState::dsBrowse);
    QCOMPARE(q->RecordCount(), qint64(5000));
    QCOMPARE(q->RecNo(), qint64(0));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(grid->Model()->index(0, 0).data().toString(), QStringLiteral("1"));
    // The bar moves the current row too.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(q->RecNo(), qint64(page));
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(q->RecNo(), qint64(4999));
    // Columns: Home/End, Tab wraps to the next row, Shift+Tab back.
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_End);
    QCOMPARE(grid->SelectedIndex(), 1);
    QCOMPARE(q->RecNo(), qint64(0));
    QTest::keyClick(grid->View(), Qt::Key_Tab);
    QCOMPARE(grid->SelectedIndex(), 0);
    QCOMPARE(q->RecNo(), qint64(1));
    QTest::keyClick(grid->View(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(grid->SelectedIndex(), 1);
    QCOMPARE(q->RecNo(), qint64(0));
    QTest::keyClick(grid, Qt::Key_Home);
    QCOMPARE(grid->SelectedIndex(), 0);
    // Clicking a row makes it current.
    QTableView* view = grid->View();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(grid->Model()->index(3, 1)).center());
    QCOMPARE(q->RecNo(), qint64(3));
    QCOMPARE(grid->SelectedIndex(), 1);
    // Closing empties the grid.
    QTest::mouseClick(Form1->Button5, Qt::LeftButton);
    QCOMPARE(grid->Model()->rowCount(), 0);
    QCOMPARE(grid->Model()->columnCount(), 0);
}

void TestMainWindow::gridColumnsMoveAndResize()
{
    openBig(20);
    QHeaderView* header = Form1->DBGrid1->View()->horizontalHeader();
    QVERIFY(header->sectionsMovable());
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
    header->moveSection(0, 1);
    QCOMPARE(header->logicalIndex(0), 1);
    // With the columns swapped, End goes to the column shown last.
    QTest::keyClick(Form1->DBGrid1, Qt::Key_Home);
    QCOMPARE(Form1->DBGrid1->SelectedIndex(), 1);
    QTest::keyClick(Form1->DBGrid1, Qt::Key_End);
    QCOMPARE(Form1->DBGrid1->SelectedIndex(), 0);
    // Moving through the rows keeps the user's column order.
    QTest::keyClick(Form1->DBGrid1, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(header->logicalIndex(0), 1);
}

void TestMainWindow::gridClickOnPartlyShownRow()
{
    openBig(100);
    TDBGrid* grid = Form1->DBGrid1;
    QTableView* view = grid->View();
    const int visible = grid->VisibleRowCount();
    QVERIFY(grid->Model()->rowCount() > visible);  // a last row only partly in view
    const QRect partly = view->visualRect(grid->Model()->index(visible, 0));
    QVERIFY(partly.bottom() > view->viewport()->height());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(partly.center().x(), partly.top() + 2));
    QCOMPARE(Form1->Query1->RecNo(), qint64(visible));
    // The rows moved up by one, and the view shows them from its top.
    QCOMPARE(grid->Model()->index(0, 0).data().toString(), QStringLiteral("2"));
    QCOMPARE(view->verticalScrollBar()->value(), 0);
    QCOMPARE(view->rowAt(0), 0);
    QCOMPARE(grid->CurrentWindowRow(), visible - 1);
}

namespace {

// A widget as the screen shows it.
QImage onScreen(QWidget* widget)
{
    const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
    return widget->screen()
        ->grabWindow(widget->window()->winId(), origin.x(), origin.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage rowHeaderOnScreen(TDBGrid* grid)
{
    return onScreen(grid->View()->verticalHeader()->viewport());
}

// The grid's cells as the screen shows them, and as the grid would draw them now.
QImage cellsOnScreen(TDBGrid* grid)
{
    return onScreen(grid->View()->viewport());
}

QImage cellsDrawnNow(TDBGrid* grid)
{
    return grid->View()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage rowOf(TDBGrid* grid, const QImage& header, int row)
{
    const QHeaderView* rows = grid->View()->verticalHeader();
    // The last row may be cut off by the bottom of the grid.
    const QRect part(0, rows->sectionViewportPosition(row), header.width(), rows->sectionSize(row));
    return header.copy(part & header.rect());
}

// The window rows whose part of the row header shows a mark (drawn in the window's text
// colour: nothing else there is nearly as dark).
QList<int> rowsMarked(TDBGrid* grid, const QImage& header)
{
    QList<int> marked;
    for (int row = 0; row < grid->Model()->rowCount(); ++row) {
        const QImage part = rowOf(grid, header, row);
        bool dark = false;
        for (int y = 0; y < part.height() && !dark; ++y)
            for (int x = 0; x < part.width() && !dark; ++x)
                dark = qGray(part.pixel(x, y)) < 80;
        if (dark)
            marked << row;
    }
    return marked;
}

}  // namespace

void TestMainWindow::rowMarkShownOnCurrentRow()
{
    openBig(100);
    TDBGrid* grid = Form1->DBGrid1;
    QTRY_VERIFY(grid->View()->hasFocus());
    // Moves within the window, a page on, back, and a jump to the end: the screen shows the
    // mark where the current row is, and nowhere else, and cells as they are now: nothing left
    // over from before the move.
    const QList<std::pair<int, Qt::KeyboardModifiers>> moves = {
        {Qt::Key_Down, Qt::NoModifier},  {Qt::Key_Down, Qt::NoModifier},     {Qt::Key_PageDown, Qt::NoModifier},
        {Qt::Key_Up, Qt::NoModifier},    {Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Up, Qt::NoModifier},
        {Qt::Key_Home, Qt::ControlModifier}};
    QTRY_COMPARE(rowsMarked(grid, rowHeaderOnScreen(grid)), QList<int>{0});
    for (const auto& [key, modifiers] : moves) {
        PressKey(key, modifiers);
        QTRY_COMPARE(rowsMarked(grid, rowHeaderOnScreen(grid)), QList<int>{grid->CurrentWindowRow()});
        QTRY_COMPARE(cellsOnScreen(grid), cellsDrawnNow(grid));
    }
    QCOMPARE(Form1->Query1->RecNo(), qint64(0));
    // Typing turns the row's mark into the editing one, on the same row; Esc twice turns it back.
    const int row = grid->CurrentWindowRow();
    const QImage browsing = rowOf(grid, rowHeaderOnScreen(grid), row);
    TypeText("7");
    QCOMPARE(Form1->Query1->State(), TDataSetState::dsEdit);
    QTRY_VERIFY(rowOf(grid, rowHeaderOnScreen(grid), row) != browsing);
    QCOMPARE(rowsMarked(grid, rowHeaderOnScreen(grid)), QList<int>{row});
    PressKey(Qt::Key_Escape);
    PressKey(Qt::Key_Escape);
    QCOMPARE(Form1->Query1->State(), TDataSetState::dsBrowse);
    QTRY_COMPARE(rowOf(grid, rowHeaderOnScreen(grid), row), browsing);
}

void TestMainWindow::zavritEndsProgram()
{
    QTimer::singleShot(200, Form1, [] { Form1->Zavt1->trigger(); });
    QElapsedTimer clock;
    clock.start();
    Application->Run();  // returns once the loop has ended
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(Application->Terminated());
}

QUERVO_TEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
