// The parameter scan and the double-quote rewrite, as tables of statement texts.
#include <QTest>
#include "sql/SqlText.h"

class TestSqlText : public QObject {
    Q_OBJECT
private slots:
    void params_data();
    void params();
    void quoteConstants_data();
    void quoteConstants();
};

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
    QTest::newRow("tripled colon") << "a:::b" << QStringList{"b"} << "a::b";
    QTest::newRow("ended by space") << ":a b" << QStringList{"a"} << ":a b";
    QTest::newRow("ended by comma") << ":a,b" << QStringList{"a"} << ":a,b";
    QTest::newRow("ended by semicolon") << ":a;b" << QStringList{"a"} << ":a;b";
    QTest::newRow("ended by paren") << "(:a)b" << QStringList{"a"} << "(:a)b";
    QTest::newRow("ended by CR") << QString(":a\rb") << QStringList{"a"} << QString(":a\rb");
    QTest::newRow("ended by LF") << QString(":a\nb") << QStringList{"a"} << QString(":a\nb");
    QTest::newRow("not ended by other chars") << ":a=b+'c d'" << QStringList{"a=b+'c"} << ":a=b+'c d'";
    QTest::newRow("two params") << "values (:x, :y)" << QStringList{"x", "y"} << "values (:x, :y)";
    QTest::newRow("lone colon at end") << "select 1 :" << QStringList{""} << "select 1 :";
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
    QCOMPARE(SqlText::ParseParams(sql, &found), processed);
    QCOMPARE(found, names);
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
}

QTEST_GUILESS_MAIN(TestSqlText)
#include "test_sqltext.moc"
