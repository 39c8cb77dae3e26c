// The parameter scan and the double-quote rewrite, as tables of statement texts.
#include <QTest>
#include "sql/SqlText.h"

// Checks the two text rewrites of SqlText and the source maps they fill. Each _data slot lists
// statement texts and the slot of the same name takes them one row at a time, so no state passes
// between rows. The parameter scan and the quote rewrite are first tested alone, with their maps
// held to verifyMap; placesMapBack then runs one on the output of the other and follows a word of
// the final text back to the original.
class TestSqlText : public QObject {
    Q_OBJECT
private slots:
    void params_data();
    void params();
    void quoteConstants_data();
    void quoteConstants();
    void placesMapBack_data();
    void placesMapBack();
};

namespace {
// A source map is sound when it follows the text in order, ends at the source's end, and each
// character came from a source character that is the same, or (quotes) stands for it.
void verifyMap(const QString& sql, const QString& out, const SqlText::SourceMap& map, bool quotesMayChange)
{
    // The extra entry stands for the end of the text. This check must come first: the loop reads
    // Sources[k + 1] for the last character too, and a failed QCOMPARE leaves the function before
    // that.
    QCOMPARE(map.Sources.size(), out.size() + 1);
    QCOMPARE(map.Sources.last(), sql.size());
    for (qsizetype k = 0; k < out.size(); ++k) {
        const qsizetype from = map.Sources[k];
        QVERIFY(from >= 0 && from < sql.size());
        // Equal neighbours are allowed because one source character can give two. The six
        // characters of "it's" in double quotes become seven in single quotes, so two of them
        // share a source.
        QVERIFY(from <= map.Sources[k + 1]);
        const bool rewrittenQuote = quotesMayChange && out[k] == u'\'' && (sql[from] == u'"' || sql[from] == u'\'');
        QVERIFY2(out[k] == sql[from] || rewrittenQuote, qPrintable(QStringLiteral("character %1").arg(k)));
    }
}
}  // namespace

void TestSqlText::params_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("processed");
    const QString crlf = QStringLiteral("\r\n");
    QTest::newRow("none") << "select * from tib" << QStringList{} << "select * from tib";
    QTest::newRow("named") << "select * from tib where vek = :v" << QStringList{"v"} << "select * from tib where vek = :v";
    QTest::newRow("in single quotes") << "select '10:30' from tib" << QStringList{} << "select '10:30' from tib";
    QTest::newRow("in double quotes") << "select \"a:b\" from tib" << QStringList{} << "select \"a:b\" from tib";
    QTest::newRow("in backquotes") << "select `a:b` from tib" << QStringList{} << "select `a:b` from tib";
    QTest::newRow("doubled colon") << "select 'x' || '::' , 1::2" << QStringList{} << "select 'x' || '::' , 1:2";
    // The first two colons shrink to one and the third opens the parameter b, so the two colons
    // left in a::b have different origins.
    QTest::newRow("tripled colon") << "a:::b" << QStringList{"b"} << "a::b";
    QTest::newRow("ended by space") << ":a b" << QStringList{"a"} << ":a b";
    QTest::newRow("ended by comma") << ":a,b" << QStringList{"a"} << ":a,b";
    QTest::newRow("ended by semicolon") << ":a;b" << QStringList{"a"} << ":a;b";
    QTest::newRow("ended by paren") << "(:a)b" << QStringList{"a"} << "(:a)b";
    QTest::newRow("ended by CR") << QString(":a\rb") << QStringList{"a"} << QString(":a\rb");
    QTest::newRow("ended by LF") << QString(":a\nb") << QStringList{"a"} << QString(":a\nb");
    // An operator or a quote belongs to the name, which here runs on to the space.
    QTest::newRow("not ended by other chars") << ":a=b+'c d'" << QStringList{"a=b+'c"} << ":a=b+'c d'";
    QTest::newRow("two params") << "values (:x, :y)" << QStringList{"x", "y"} << "values (:x, :y)";
    QTest::newRow("lone colon at end") << "select 1 :" << QStringList{""} << "select 1 :";
    // A quote within a name opens no constant. If it did, it would close at the next quote and
    // leave the last colon bare, as a second parameter.
    QTest::newRow("quote inside param name") << ":a'b ':'" << QStringList{"a'b"} << ":a'b ':'";
    QTest::newRow("unterminated quote hides colon") << "select 'abc :x" << QStringList{} << "select 'abc :x";
    QTest::newRow("comment does not hide colon") << "select 1 -- at :x" << QStringList{"x"} << "select 1 -- at :x";
    QTest::newRow("lines") << "select *" + crlf + "from tib where a = :p" + crlf << QStringList{"p"}
                           << "select *" + crlf + "from tib where a = :p" + crlf;
}

void TestSqlText::params()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    QFETCH(QString, processed);
    QStringList found;
    QList<qsizetype> positions;
    SqlText::SourceMap map;
    QCOMPARE(SqlText::ParseParams(sql, &found, &positions, &map), processed);
    QCOMPARE(found, names);
    QCOMPARE(positions.size(), names.size());
    // Positions count in the original text: in a:::b the parameter is at 3, though its colon is at
    // 2 in the processed a::b.
    for (qsizetype i = 0; i < positions.size(); ++i)
        QCOMPARE(sql.mid(positions[i], names[i].size() + 1), u':' + names[i]);
    verifyMap(sql, processed, map, false);
    QCOMPARE(SqlText::ParseParams(sql, nullptr), processed);
}

void TestSqlText::quoteConstants_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("rewritten");
    QTest::newRow("constant") << "where (jmeno like \"P%\")" << "where (jmeno like 'P%')";
    QTest::newRow("equal to a column name") << "where jmeno = \"jmeno\"" << "where jmeno = 'jmeno'";
    QTest::newRow("single quote inside") << "\"it's\"" << "'it''s'";
    QTest::newRow("doubled double quote") << "\"say \"\"hi\"\"\"" << "'say \"hi\"'";
    QTest::newRow("single-quoted left alone") << "'a \"b\" c'" << "'a \"b\" c'";
    QTest::newRow("single-quoted with escape") << "'it''s' || \"x\"" << "'it''s' || 'x'";
    QTest::newRow("brackets") << "select [a \"b\"] from t" << "select [a \"b\"] from t";
    QTest::newRow("backquotes") << "select `a\"b` from t" << "select `a\"b` from t";
    QTest::newRow("line comment") << "select 1 -- \"x\"\r\n, \"y\"" << "select 1 -- \"x\"\r\n, 'y'";
    QTest::newRow("block comment") << "select /* \"x\" */ \"y\"" << "select /* \"x\" */ 'y'";
    // Without a closing quote there is no constant to rewrite, so even the opening quote stays.
    QTest::newRow("unterminated") << "select \"abc" << "select \"abc";
    QTest::newRow("broken by a line break") << "values (\"Or\r\nvin\")" << "values ('Or\r\nvin')";
    QTest::newRow("insert example") << "values (\"Orvin\", \"Brokel\", 30, \"Praha\"   ,1500)"
                                    << "values ('Orvin', 'Brokel', 30, 'Praha'   ,1500)";
    QTest::newRow("empty constant") << "\"\"" << "''";
}

void TestSqlText::quoteConstants()
{
    QFETCH(QString, sql);
    QFETCH(QString, rewritten);
    QCOMPARE(SqlText::QuoteConstants(sql), rewritten);
    SqlText::SourceMap map;
    QCOMPARE(SqlText::QuoteConstants(sql, &map), rewritten);
    verifyMap(sql, rewritten, map, true);
}

void TestSqlText::placesMapBack_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("word");  // found once in the text before and after the rewrites
    QTest::newRow("nothing rewritten") << "select jmeno form tib" << "form";
    // Only the two pairs outside the quotes shrink, so form moves from 26 to 24.
    QTest::newRow("after doubled colons") << "select '1::2', 1::2, 3::4 form tib" << "form";
    QTest::newRow("after a double-quoted constant") << "select \"it's\" || \"a\"\"b\" form tib" << "form";
    QTest::newRow("both, on lines") << "select 1::2,\r\n\"x''y\"\r\nform tib\r\n" << "form";
    QTest::newRow("inside a constant") << "select \"a'b'c word\"" << "word";
    // The constant grows by one, so the colon at 14 must lead back to 13, the first of the pair.
    QTest::newRow("at the end") << "select \"a'b\" ::" << ":";
}

void TestSqlText::placesMapBack()
{
    QFETCH(QString, sql);
    QFETCH(QString, word);
    SqlText::SourceMap params, quotes;
    // The quote rewrite reads the output of the scan, so its map leads only to that middle text.
    // Chain takes the maps in the order of the rewrites to reach the original.
    const QString out = SqlText::QuoteConstants(SqlText::ParseParams(sql, nullptr, nullptr, &params), &quotes);
    const SqlText::SourceMap both = SqlText::Chain(params, quotes);
    QCOMPARE(both.SourceOf(out.indexOf(word)), sql.indexOf(word));
    QCOMPARE(both.SourceOf(out.size()), sql.size());
    // A place past the end is held to the end, and a negative one, such as indexOf gives for no
    // match, stays -1.
    QCOMPARE(both.SourceOf(out.size() + 5), sql.size());
    QCOMPARE(both.SourceOf(-1), qsizetype(-1));
}

QTEST_GUILESS_MAIN(TestSqlText)
#include "test_sqltext.moc"
