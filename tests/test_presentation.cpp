// The splash window, the web link labels and the About window, as a user meets them; and the
// pictures and version record the executable carries.
#include "TestSupport.h"
#include "dbctrls/DBGrids.h"
#include "dbctrls/CellText.h"
#include <QStyle>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QTableView>
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "shell/ShellApi.h"
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QtEndian>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QWindow>

namespace {

// Records the addresses the desktop is asked to open, instead of starting a browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name, so open has to stay a slot. Only the http scheme is
    // redirected; an address of any other scheme would still go to the desktop.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    // The handler is registered for the whole process, so it must go before this object does, or
    // the next http address would be sent to a destroyed recorder.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

// Moves the pointer in two steps, one pixel apart, so that the last move is a change of position
// even if the pointer was already there. The point is in the coordinates of over, which must
// belong to a window already shown, as the events go through its native window. A null point means
// the centre, so (0, 0) can't be asked for.
void hover(QWidget* over, QPoint at = {})
{
    QWindow* window = over->window()->windowHandle();
    const QPoint pos = over->mapTo(over->window(), at.isNull() ? over->rect().center() : at);
    QTest::mouseMove(window, pos - QPoint(1, 1));
    QTest::mouseMove(window, pos);
}

// A point of the window's own background, away from every control.
void hoverBackground(TForm* form, QPoint at)
{
    // A failure here ends only this helper; the calling test is marked as failed but runs on.
    QVERIFY(!form->Client()->childAt(at));
    hover(form->Client(), at);
}

QColor colour(const TLabel* label)
{
    return label->FontColor();
}

// Black is kept apart from the palette's window-text colour: a link label starts in the palette's
// colour and turns Black only once the pointer has gone from it to the background.
const QColor Blue(0, 0, 255), Black(0, 0, 0), Red(255, 0, 0);

// Runs drive once the About window is shown and has the focus; returns when it has closed.
void withAbout(const std::function<void()>& drive)
{
    // Form2 is read anew in each lambda because each opening makes another window. The null test
    // comes first, as the condition may be asked before there is a window.
    QVERIFY(DriveModal(
        Form1->About1, [] { return Form2; }, [] { return Form2 && Form2->isVisible() && isFocused(Form2); },
        drive));
}

// Qt's Fusion style, noting the text of each item it is handed to draw.
class ItemTextRecorder : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style it is given.
    ItemTextRecorder() : QProxyStyle(QStyleFactory::create(QStringLiteral("fusion"))) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // Qt passes a QStyleOptionViewItem with this element, which is what makes the static_cast
        // valid. The text is noted before the style elides it, so it is what the view handed over
        // and not what ends up on screen.
        if (element == CE_ItemViewItem)
            texts << static_cast<const QStyleOptionViewItem*>(option)->text;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Mutable because drawControl is const in QStyle.
    mutable QStringList texts;
};

}  // namespace

// Qt Test runs the private slots in the order declared, with init and cleanup around each test and
// around each row of a _data function. Each row therefore gets a newly set up main window:
// aboutLayout opens the About window seven times, once per label.
class TestPresentation : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void splashLayoutAndPicture();
    void splashClosesItselfAfterOneSecond();
    void mainLinkLabelColours();
    void mainLinkLabelOpensAddress();
    void aboutLayout_data();
    void aboutLayout();
    void aboutKeysAndBeep();
    void aboutLinkLabelStartsFreshEachTime();
    void executableCarriesVersionAndIcon();
    void numbersNeverCut();
    void longTextsDrawnAsWhole_data();
    void longTextsDrawnAsWhole();
    void longCellsHandTheStyleTheirStart();

private:
    MainWindowFixture fixture_;
};

void TestPresentation::init()
{
    fixture_.SetUp();
    settleFocus();
}

void TestPresentation::cleanup()
{
    // The hook of aboutKeysAndBeep refers to a local of that test, which is gone by now. Clearing
    // it here, before the windows are torn down, also covers a test that ended early on a failed
    // check.
    SetBeepHook({});
    fixture_.TearDown();
}

void TestPresentation::splashLayoutAndPicture()
{
    // The fixture's splash has closed; a new one shows the same.
    auto* splash = new TForm3;
    // With the timer running the splash would close itself while it is being examined.
    splash->Timer1->SetEnabled(false);
    splash->Show();
    QVERIFY(QTest::qWaitForWindowExposed(splash));
    QCOMPARE(splash->Caption(), QStringLiteral("Korvelo"));
    // The client area is smaller than the 156 x 207 picture, so the last 3 columns and 6 rows of
    // the picture are cut off.
    QCOMPARE(splash->Client()->size(), QSize(153, 201));
    QVERIFY(splash->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(splash->windowFlags() & Qt::WindowMinimizeButtonHint));
    QCOMPARE(splash->Image1->geometry(), QRect(0, 0, 153, 201));
    QCOMPARE(splash->Label1->pos(), QPoint(48, 184));
    QCOMPARE(splash->Label1->Caption(), QStringLiteral("Korvelo"));
    QVERIFY(splash->Label1->font().bold());
    QCOMPARE(colour(splash->Label1), Red);
    // The emblem: 156 x 207, 24 bits, shown at its natural size from the top-left corner.
    QFile file(QStringLiteral(":/emblem.bmp"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bmp = file.readAll();
    QCOMPARE(bmp.left(2), QByteArray("BM"));
    // In a BMP file the width is at byte 18, the height at 22 and the bits per pixel at 28, all
    // little-endian.
    QCOMPARE(qFromLittleEndian<qint32>(bmp.constData() + 18), 156);
    QCOMPARE(qFromLittleEndian<qint32>(bmp.constData() + 22), 207);
    QCOMPARE(qFromLittleEndian<quint16>(bmp.constData() + 28), quint16(24));
    const QImage picture(QStringLiteral(":/emblem.bmp"));
    const QImage shown = splash->Image1->grab().toImage();
    int ink = 0;
    // Samples every third pixel: 51 columns by 60 rows, 3060 points. Rows from 180 down are left
    // out because the label, whose top is at 184, is drawn over the picture there.
    for (int y = 0; y < 201; y += 3)
        for (int x = 0; x < 153; x += 3)
            if (y < 180) {  // above the label
                QCOMPARE(shown.pixelColor(x, y).rgb(), picture.pixelColor(x, y).rgb());
                ink += qGray(picture.pixel(x, y)) < 64;
            }
    // Equal pixels alone would also be found if both images were blank; the count of dark samples
    // and the light corner show that there is a drawing.
    QVERIFY(ink > 100);  // black line art on near-white
    QVERIFY(qGray(picture.pixel(0, 0)) > 240);
    delete splash;
}

void TestPresentation::splashClosesItselfAfterOneSecond()
{
    // A main window of its own, with nothing closing its splash early.
    fixture_.TearDown();
    TestFolder folder;
    int shows = 0;
    bool modal = false;
    QElapsedTimer visible;
    // Stays at -1 until the splash is hidden; a measured time is never negative, so the wait below
    // can tell the two apart.
    qint64 shownFor = -1;
    // Installed on the application, the filter sees the events of all its objects, so it catches
    // the splash without having a pointer to it beforehand.
    struct Watch : QObject {
        std::function<void(QEvent::Type)> seen;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (qobject_cast<TForm3*>(o) && (e->type() == QEvent::Show || e->type() == QEvent::Hide))
                seen(e->type());
            // False passes the event on; the filter only watches.
            return false;
        }
    } watch;
    watch.seen = [&](QEvent::Type t) {
        if (t == QEvent::Show) {
            ++shows;
            visible.start();
            // Looked at from the event loop 100 ms later, well within the second the splash stays
            // up. The lambda refers to a local, which is still there because the test waits for
            // the splash to hide.
            QTimer::singleShot(100, [&] { modal = QApplication::activeModalWidget() == Form3; });
        } else {
            shownFor = visible.elapsed();
        }
    };
    qApp->installEventFilter(&watch);
    Application->CreateForm(Form1);
    Form1->Show();
    QTRY_COMPARE(shows, 1);
    QTRY_VERIFY_WITH_TIMEOUT(shownFor >= 0, 3000);
    QVERIFY(modal);
    // The timer and the event loop are not exact, so about a second is taken as 900 to 1600 ms.
    QVERIFY2(shownFor >= 900 && shownFor <= 1600, qPrintable(QString::number(shownFor)));
    // The main window takes input again, and no second splash follows.
    QTRY_VERIFY(isFocused(Form1));
    settleFocus();
    // Longer than the splash's own second, so a second splash started by the regained focus would
    // have been counted.
    QTest::qWait(1200);
    QCOMPARE(shows, 1);
    qApp->removeEventFilter(&watch);
    delete Form1;
    Form1 = nullptr;
    // cleanup() tears the fixture down after this test too, so it has to be set up again here,
    // once the test's own main window is deleted.
    fixture_.SetUp();
}

void TestPresentation::mainLinkLabelColours()
{
    TWebLinkLabel* link = Form1->Label1;
    QCOMPARE(link->Caption(), QStringLiteral("www.korvelo.example"));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(link->toolTip(), QStringLiteral("Oficiální stránky"));
    QCOMPARE(colour(link), QApplication::palette().color(QPalette::WindowText));
    const QPoint background(300, 400);
    hover(link);
    QCOMPARE(colour(link), Blue);
    hoverBackground(Form1, background);
    QCOMPARE(colour(link), Black);
    // Onto other controls straight from the label: it stays blue.
    for (QWidget* other : std::initializer_list<QWidget*>{Form1->Button6, Form1->Memo2, Form1->Label2, Form1->DBGrid1}) {
        // Back to the label each time, so that the pointer reaches every control straight from it
        // and not from the control before.
        hover(link);
        hover(other);
        QVERIFY2(colour(link) == Blue, other->metaObject()->className());
    }
    // Only a move over the form's background takes the blue away; leaving the label does not.
    hoverBackground(Form1, background);
    QCOMPARE(colour(link), Black);
}

void TestPresentation::mainLinkLabelOpensAddress()
{
    UrlRecorder urls;
    // The click goes to the window at the label's position, so Qt finds the label under it as it
    // would for a user's click.
    QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {},
                      Form1->Label1->mapTo(Form1, Form1->Label1->rect().center()));
    QTRY_COMPARE(urls.opened, QStringList{"http://www.korvelo.example/"});
    QVERIFY(!QApplication::activeModalWidget());  // no message of its own
}

void TestPresentation::aboutLayout_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("top");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("color");  // invalid: the window-text colour
    QTest::newRow("Label1") << "Label1" << 8 << "© 2026 Korvelo s.r.o." << true << Blue;
    QTest::newRow("Label8") << "Label8" << 24 << "© 2026 Radek Vojtíšek" << true << Blue;
    QTest::newRow("Label2") << "Label2" << 48 << "Tento program je zdarma" << true << QColor();
    QTest::newRow("Label3") << "Label3" << 64 << "a smí se volně šířit." << true << QColor();
    QTest::newRow("Label4") << "Label4" << 88 << "Quervo v 1.0" << true << Red;
    QTest::newRow("Label6") << "Label6" << 208 << "www.korvelo.example" << false << QColor();
    QTest::newRow("Label7") << "Label7" << 224 << "info@korvelo.example" << false << QColor();
}

void TestPresentation::aboutLayout()
{
    QFETCH(QString, member);
    QFETCH(int, top);
    QFETCH(QString, text);
    QFETCH(bool, bold);
    QFETCH(QColor, color);
    withAbout([&] {
        QCOMPARE(Form2->Caption(), QStringLiteral("About ..."));
        QCOMPARE(Form2->Client()->size(), QSize(192, 243));
        const std::map<QString, TLabel*> labels = {{"Label1", Form2->Label1}, {"Label8", Form2->Label8},
                                                   {"Label2", Form2->Label2}, {"Label3", Form2->Label3},
                                                   {"Label4", Form2->Label4}, {"Label6", Form2->Label6},
                                                   {"Label7", Form2->Label7}};
        // at() throws for a name that is not in the map, so a new row in aboutLayout_data needs an
        // entry above as well.
        TLabel* label = labels.at(member);
        QCOMPARE(label->Caption(), text);
        QCOMPARE(label->y(), top);
        QVERIFY(label->height() >= 13 && label->height() <= 15);
        // 96 is half of the client width of 192. Whole pixels make the centre inexact: a label at
        // x 20 and 152 wide ends at 171, and its centre comes out as 95, hence the tolerance of 1.
        QVERIFY2(qAbs(label->geometry().center().x() - 96) <= 1, qPrintable(QString::number(label->x())));
        QCOMPARE(label->font().bold(), bold);
        QCOMPARE(colour(label), color.isValid() ? color : QApplication::palette().color(QPalette::WindowText));
        QCOMPARE(Form2->Image1->geometry(), QRect(78, 112, 33, 33));
        QCOMPARE(Form2->Image1->pixmap().size(), QSize(32, 32));
        QCOMPARE(Form2->Button1->geometry(), QRect(56, 176, 75, 25));
        QCOMPARE(Form2->Button1->text(), QStringLiteral("OK"));
        QCOMPARE(Form2->Client()->palette().color(QPalette::Window), QColor(255, 255, 255));
        QCOMPARE(Form2->Label6->toolTip(), QStringLiteral("Oficiální stránky"));
        // No title-bar buttons, no system menu.
        const Qt::WindowFlags flags = Form2->windowFlags();
        QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowMaximizeButtonHint)));
    });
}

void TestPresentation::aboutKeysAndBeep()
{
    int beeps = 0;
    // Counts before it compares, so a beep with another sound is still counted.
    SetBeepHook([&](unsigned type) {
        ++beeps;
        QCOMPARE(type, 0u);  // the default sound
    });
    withAbout([&] {
        QCOMPARE(QApplication::focusWidget(), Form2->Button1);
        QTest::keyClick(Form2->windowHandle(), Qt::Key_Escape);
        // Leaves time for a close that Escape might have set off; checked at once, the window
        // could still be visible.
        QTest::qWait(100);
        QVERIFY(Form2->isVisible());
        QTest::keyClick(Form2->windowHandle(), Qt::Key_Tab);  // nothing else takes the focus
        QCOMPARE(QApplication::focusWidget(), Form2->Button1);
        QCOMPARE(beeps, 0);
        QTest::keyClick(Form2->windowHandle(), Qt::Key_Return);
        QTRY_VERIFY(!Form2->isVisible());
    });
    // Return, Space and a mouse click must each close the window with exactly one beep, so the
    // count goes 1, 2, 3 over the three openings.
    QCOMPARE(beeps, 1);
    withAbout([&] { QTest::keyClick(Form2->windowHandle(), Qt::Key_Space); });
    QCOMPARE(beeps, 2);
    withAbout([&] { QTest::mouseClick(Form2->windowHandle(), Qt::LeftButton, {}, Form2->Button1->mapTo(Form2, QPoint(37, 12))); });
    QCOMPARE(beeps, 3);
    QTRY_VERIFY(isFocused(Form1));
}

void TestPresentation::aboutLinkLabelStartsFreshEachTime()
{
    UrlRecorder urls;
    const QColor initial = QApplication::palette().color(QPalette::WindowText);
    withAbout([&] {
        QCOMPARE(colour(Form2->Label6), initial);
        hover(Form2->Label6);
        QCOMPARE(colour(Form2->Label6), Blue);
        hover(Form2->Button1);
        QCOMPARE(colour(Form2->Label6), Blue);
        // The point is in the gap between the picture, which ends at 145, and the button, which
        // starts at 176.
        hoverBackground(Form2, {10, 160});
        QCOMPARE(colour(Form2->Label6), Black);
        QTest::mouseClick(Form2->windowHandle(), Qt::LeftButton, {}, Form2->Label6->mapTo(Form2, Form2->Label6->rect().center()));
        QTRY_COMPARE(urls.opened, QStringList{"http://www.korvelo.example/"});
        QVERIFY(Form2->isVisible());
    });
    // Kept only to compare addresses; the first window is not used through it. The colour starts
    // afresh because the second opening makes a new window with a new label.
    TForm2* first = Form2;
    withAbout([&] {
        QVERIFY(Form2 != first);
        QCOMPARE(colour(Form2->Label6), initial);
    });
}

void TestPresentation::executableCarriesVersionAndIcon()
{
    QFile exe(QStringLiteral(QUERVO_EXECUTABLE));
    QVERIFY(exe.open(QIODevice::ReadOnly));
    const QByteArray bytes = exe.readAll();
    for (const char* entry : {"FileVersion=1.0.0.0\n", "ProductVersion=1.0.0.0\n", "FileDescription=Test SQL příkazů\n",
                              "Comments=Test SQL příkazů\n"})
        QVERIFY2(bytes.contains(entry), entry);
    // The main icon: 32 x 32 in 16 colours, every window's icon.
    QFile ico(QStringLiteral(":/MAINICON"));
    QVERIFY(ico.open(QIODevice::ReadOnly));
    const QByteArray icon = ico.readAll();
    // An icon file starts with a six-byte header; the first picture's entry follows with its
    // width, height and number of colours, one byte each.
    QCOMPARE(int(quint8(icon[6])), 32);
    QCOMPARE(int(quint8(icon[7])), 32);
    QCOMPARE(int(quint8(icon[8])), 16);
    QVERIFY(!Form1->windowIcon().isNull());
    QCOMPARE(Form1->windowIcon().pixmap(32, 32).toImage().pixel(16, 28),
             QIcon(QStringLiteral(":/MAINICON")).pixmap(32, 32).toImage().pixel(16, 28));
}

void TestPresentation::numbersNeverCut()
{
    // Short numbers first; wider ones come into view only further down.
    fixture_.Folder().Exec("with recursive c(i) as (select 1 union all select i + 1 from c where i < 60)"
                           " insert into tib select 'J', 'P', 'A', 1, 5 from c;"
                           " insert into tib values ('Dlouhé jméno, které se nevejde nikam', 'P', 'A', 1234567890123, 39500.5),"
                           " ('J', 'P', 'A', -7, -1234567.25), ('J', 'P', 'A', 'věk neuveden, ani odhadem', 1)");
    QCOMPARE(RunCommands({"O:select * from tib"}), QStringList{"-"});
    QTableView* view = Form1->DBGrid1->View();
    const int firstWidth = view->columnWidth(0);
    Form1->DBGrid1->setFocus();
    QTRY_VERIFY(view->hasFocus());
    // Goes to the last row, which brings the wide numbers into view and gives the columns their
    // reason to grow.
    PressKey(Qt::Key_End, Qt::ControlModifier);
    // The room an item view leaves beside a text: the style's margin plus one pixel, on both
    // sides. A style margin of 2 gives 2 * (2 + 1) = 6 pixels.
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    QStringList numbers;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        for (int c : {3, 4}) {
            const QString text = view->model()->index(r, c).data().toString();
            numbers << text;
            QVERIFY2(view->fontMetrics().horizontalAdvance(text) + margin <= view->columnWidth(c), qPrintable(text));
        }
    // Without this the loop could pass on the short numbers alone, had the wide rows not been read
    // yet.
    QVERIFY(numbers.contains(QStringLiteral("39500.5")) && numbers.contains(QStringLiteral("1234567890123")));
    QVERIFY(numbers.contains(QStringLiteral("věk neuveden, ani odhadem")));  // a number column's text too
    QCOMPARE(view->columnWidth(0), firstWidth);  // text keeps its width, cut
}

void TestPresentation::longTextsDrawnAsWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    const QString narrow = QString(3000, u'i');
    const QString wide = QString(3000, u'W');
    const QString czech = QString::fromUtf8("Příliš žluťoučký kůň úpěl ďábelské ódy. ").repeated(80);
    // Each group is four UTF-16 units but only one letter wide, so the number of characters says
    // little about the width.
    const QString marks = QString::fromUtf8("a\u0301\u0301\u0301").repeated(600);  // accents that take no room
    // Three units per group, two of them one emoji; a prefix cut between those two would leave
    // half a character.
    const QString emoji = QString::fromUtf8("\U0001F600x").repeated(500);       // surrogate pairs
    for (int width : {20, 40, 150, 300, 1200}) {
        const QByteArray w = QByteArray::number(width);
        QTest::newRow("narrow " + w) << narrow << width;
        QTest::newRow("wide " + w) << wide << width;
        QTest::newRow("czech " + w) << czech << width;
        QTest::newRow("marks " + w) << marks << width;
        QTest::newRow("emoji " + w) << emoji << width;
    }
    // The opposite case: a text short enough for its cell may come back whole.
    QTest::newRow("fits") << QString(70, u'i') << 1200;
}

void TestPresentation::longTextsDrawnAsWhole()
{
    // Only a prefix of a long text is laid out; drawn into the cell, it looks as the whole.
    QFETCH(QString, text);
    QFETCH(int, width);
    const QFont font = Form1->DBGrid1->View()->font();
    const QFontMetrics metrics(font);
    static TextWidths widths;  // kept from row to row, as the grid keeps its own
    const QString laidOut = CellTextToLayOut(text, widths, font, width);
    QVERIFY(text.startsWith(laidOut));
    // A text may be laid out whole only if it is at most 100 pixels wider than the cell. In a cell
    // of 300, one of 390 pixels may stay whole, while one of 410 must have been shortened.
    QVERIFY(laidOut.size() < text.size() || metrics.horizontalAdvance(text) <= width + 100);
    // This also fails for a prefix cut too short: one that fits in the cell would be drawn without
    // the ellipsis that the whole text gets.
    QCOMPARE(metrics.elidedText(laidOut, Qt::ElideRight, width), metrics.elidedText(text, Qt::ElideRight, width));
}

void TestPresentation::longCellsHandTheStyleTheirStart()
{
    // The style lays out and elides what the grid hands it: of a long cell, only its start.
    fixture_.Folder().Exec("insert into tib values (printf('%.5000c', 'x'), 'Krátké', '', 42, 1.5)");
    QCOMPARE(RunCommands({"O:select * from tib"}), QStringList{"-"});
    QTableView* view = Form1->DBGrid1->View();
    ItemTextRecorder recorder;
    view->setStyle(&recorder);
    // setStyle does not take ownership. The guard is declared after the recorder and so runs
    // before it is destroyed, even when a check ends the test early; the view never keeps a style
    // that is gone.
    const auto ownStyle = qScopeGuard([view] { view->setStyle(nullptr); });
    const QModelIndex longCell = view->model()->index(view->model()->rowCount() - 1, 0);
    const QString whole = longCell.data().toString();
    // Paints the rows in view at once, which fills recorder.texts; rows scrolled out of view would
    // not reach the style.
    view->viewport()->grab();
    const auto drawn = std::find_if(recorder.texts.cbegin(), recorder.texts.cend(),
                                    [](const QString& text) { return text.startsWith(u'x'); });
    // Must come before drawn is dereferenced: the end iterator means that the long cell was not
    // painted.
    QVERIFY(drawn != recorder.texts.cend());
    QVERIFY(whole.startsWith(*drawn));
    QVERIFY2(drawn->size() < whole.size(), qPrintable(QString::number(drawn->size())));
    const int width = view->columnWidth(0);
    const QFontMetrics metrics(view->font());
    QCOMPARE(metrics.elidedText(*drawn, Qt::ElideRight, width), metrics.elidedText(whole, Qt::ElideRight, width));
    QVERIFY(recorder.texts.contains(QStringLiteral("Krátké")));  // short cells whole
}

QUERVO_TEST_MAIN(TestPresentation)
#include "test_presentation.moc"
