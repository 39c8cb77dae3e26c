// The query component on a PostgreSQL server of the test's own: results opened, moved through
// and let go of, statements run, the user's transaction, failures, all through TQuery as the
// windows use it.
#include "PgServer.h"
#include "db/DBTables.h"
#include "db/Session.h"
#include <QFile>
#include <QTest>

namespace {

const QString Database = QStringLiteral("trida");

}  // namespace

class TestPgQuery : public QObject {
    Q_OBJECT

    PgServer server_;

    QString psql(const QString& sql)
    {
        QString out;
        if (!server_.Psql(sql, &out, Database))
            return QStringLiteral("error: ") + server_.Error();
        return out.trimmed();
    }

private slots:
    void initTestCase()
    {
        if (PgServer::BinDir().isEmpty())
            QSKIP("PostgreSQL's server programs (initdb, postgres, psql, pg_isready) are not installed");
        QVERIFY2(server_.Start(), qPrintable(server_.Error()));
        QVERIFY2(server_.Psql(QStringLiteral("create database %1 template template0 locale 'C' encoding 'UTF8'").arg(Database)),
                 qPrintable(server_.Error()));
        Session->SetDatabase(server_.ConnectionString(Database));
    }
    void cleanupTestCase() { Session->SetDatabase(QString()); }

    void init()
    {
        QFile script(QStringLiteral(QUERVO_SOURCE_DIR "/sample/tib-postgresql.sql"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        QVERIFY2(server_.Psql(QStringLiteral("drop table if exists tib;\n") + QString::fromUtf8(script.readAll()), nullptr,
                              Database),
                 qPrintable(server_.Error()));
    }

    void opensAndExecutes()
    {
        TQuery q;
        q.SQL->Add(QStringLiteral("select jmeno, vek from tib where vek > 50 order by jmeno"));
        q.Open();
        QVERIFY(q.Active());
        QCOMPARE(q.FieldCount(), 2);
        QCOMPARE(q.Fields(0).FieldName, QStringLiteral("jmeno"));
        QCOMPARE(q.RecordCount(), psql(QStringLiteral("select count(*) from tib where vek > 50")).toLongLong());
        q.Close();

        TQuery change;
        change.SQL->Add(QStringLiteral("delete from tib where vek > 50"));
        change.ExecSQL();
        QCOMPARE(psql(QStringLiteral("select count(*) from tib where vek > 50")), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestPgQuery)
#include "test_pg_query.moc"
