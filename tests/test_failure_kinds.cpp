// The kind of a failure, whichever engine met it: real faulty statements on a real file and
// on a PostgreSQL server of the test's own, run through the query component as the windows run
// them, each failure's kind, the engine's own code, and the sentence the practice window gives.
#include "PgServer.h"
#include "TestFolder.h"
#include "TestSupport.h"
#include "db/DBTables.h"
#include "db/Session.h"
#include "db/pg/PgConnection.h"
#include "practice/FailureExplanation.h"
#include "toolkit/StdCtrls.h"
#include <QTest>
#include <csignal>
#include <memory>
#include <sqlite3.h>

// Statements go through TQuery to the shared Session; a thrown failure is kept as an
// exception_ptr, compared by kind, and in most tests handed to ExplainFailure together with the
// box that holds the statement. onFile and onServer are table-driven and share check(), while the
// remaining tests bring about their failure by a missing file, a second connection or a killed
// server process. Session and its wait hooks are global state, so init() and cleanup() put them
// back around each test and each data row. One server serves the whole run, and its tests are
// skipped where its programs are not found. The metatype declaration lets TErrorKind be a column
// of test data.
Q_DECLARE_METATYPE(TErrorKind)

namespace {

const QString Database = QStringLiteral("trida");

// An endless statement of each engine, stopped by Esc or by the time limit only.
const QString EndlessOnFile = QStringLiteral(
    "with recursive c(i) as (select 1 union all select i + 1 from c) select count(*) from c");
// Thirty seconds, so a limit or Esc has to come sooner for a row to pass. onServer() recognises
// this statement by the word pg_sleep in the server's list of activity; another statement here
// needs another word there.
const QString EndlessOnServer = QStringLiteral("select pg_sleep(30)");

// Both _data functions call this before adding rows. The values after each newRow must follow this
// order and these types, and check() fetches them by these names.
void addColumns()
{
    QTest::addColumn<QStringList>("setup");  // run first on the session, through ExecSQL
    QTest::addColumn<QString>("command");    // "O" Otevři, "E" ExecSQL; "O Esc": Otevři stopped by Esc
    QTest::addColumn<QString>("statement");
    QTest::addColumn<TErrorKind>("kind");
    // Unlike name, an empty code is compared too: the failure must then carry no code.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");       // what the failure names; empty: not checked
    QTest::addColumn<QString>("sentence");   // a part of the practice window's sentence
}

}  // namespace

class TestFailureKinds : public QObject {
    Q_OBJECT

    PgServer server_;
    // Stays false where PgServer finds no directory of server programs; the server tests then skip
    // instead of failing.
    bool serverRuns_ = false;
    std::unique_ptr<TestFolder> folder_;
    std::unique_ptr<TMemo> box_;

    // The statement typed into the box and run as the main window runs it; its failure.
    std::exception_ptr run(const QString& command, const QString& statement)
    {
        // The statement stays in the box after the run, because ExplainFailure is later given the
        // same box along with the failure.
        box_->setPlainText(statement);
        TQuery query;
        query.SQL->AddStrings(box_->Lines());
        try {
            // Only the first letter decides, so "O Esc" opens the query just as "O" does.
            command.startsWith(u'O') ? query.Open() : query.ExecSQL();
        } catch (...) {
            // The pointer keeps the exception alive after query is destroyed, so the caller can
            // rethrow it to read its fields and still pass it on.
            return std::current_exception();
        }
        // A null pointer means that the statement succeeded; callers test for it with QVERIFY.
        return {};
    }
    // Lets a failure out as an exception, where run() would return it. Settings and temporary
    // tables made here belong to the connection, so the statement under test has to follow on the
    // same session to meet them.
    static void exec(const QString& sql)
    {
        TQuery query;
        query.SQL->Add(sql);
        query.ExecSQL();
    }
    // Whether the server runs a statement of ours containing text now.
    bool runs(const QString& text)
    {
        // The asking statement contains the text itself and is active while it asks. It must
        // therefore come from a session with another application_name, or it would count itself.
        return server_.Output(QStringLiteral("select count(*) from pg_stat_activity where application_name = 'quervo'"
                                             " and state = 'active' and position('%1' in query) > 0")
                                  .arg(text),
                              Database)
               != QStringLiteral("0");
    }
    // toInt() gives 0 for output that is not a single number, so finding no session, or several on
    // separate lines, ends in 0, which the caller rejects.
    int ourPid() { return server_.Output(QStringLiteral("select pid from pg_stat_activity where application_name = 'quervo'"), Database).toInt(); }
    bool serverAccepts()
    {
        // A new connection for each try: one opened before the crash would be ended by it and
        // would tell nothing about whether the server takes new ones.
        PgConnection probe(server_.ConnectionString(Database));
        try {
            probe.Exec(QStringLiteral("select 1"));
            return true;
        } catch (const EDatabaseError&) {
            return false;
        }
    }

    // Runs the row's statement after its setup, with Esc pressed once the engine runs it where
    // the command says so, and checks the failure and its explanation.
    void check(const std::function<bool()>& statementRuns)
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, command);
        QFETCH(QString, statement);
        QFETCH(TErrorKind, kind);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, sentence);
        for (const QString& sql : setup)
            exec(sql);
        // The hook is set after the setup statements, so it concerns only the statement under
        // test. It answers whether the engine is already running that statement, which keeps Esc
        // from coming too early. cleanup() removes it, since a failed condition below returns from
        // here at once.
        if (command.endsWith(QLatin1String("Esc"))) {
            TSession::WaitHooks hooks;
            hooks.KeepPainted = statementRuns;
            Session->SetWaitHooks(hooks);
        }
        const std::exception_ptr failure = run(command, statement);
        QVERIFY2(failure, "the statement did not fail");
        // An exception_ptr can be read only by throwing it again. An exception of another type is
        // not caught here and leaves the test.
        try {
            std::rethrow_exception(failure);
        } catch (const EDatabaseError& error) {
            const QString said = error.Code + u' ' + error.Message;
            QCOMPARE(int(error.Kind), int(kind));
            QVERIFY2(error.Code == code, qPrintable(said));
            if (!name.isEmpty())
                QCOMPARE(error.Name, name);
        }
        // The box still holds the statement from run(). The command is passed as well, so the
        // explanation knows which of the two methods failed.
        const TFailureExplanation e = ExplainFailure(*box_, failure, command.startsWith(u'O') ? TFailedCommand::Otevri
                                                                                              : TFailedCommand::ExecSQL);
        QVERIFY2(e.Sentence.contains(sentence), qPrintable(e.Sentence));
    }

private slots:
    void initTestCase()
    {
        serverRuns_ = !PgServer::BinDir().isEmpty();
        // A server that is found but does not start is a failure, not a skip: QtTest runs no test
        // function once initTestCase() has failed.
        if (serverRuns_)
            QVERIFY2(server_.StartWithClassDatabase(Database), qPrintable(server_.Error()));
        box_ = std::make_unique<TMemo>(nullptr);
        box_->resize(800, 300);  // no statement here wraps
    }
    // Runs before each data row too, so what one row writes to the file is gone for the next. The
    // session is put back because fileMissing() and the server tests point it elsewhere.
    void init()
    {
        folder_ = std::make_unique<TestFolder>();
        MakeSmallTib(*folder_);
        Session->SetDatabase(QString());
    }
    void cleanup()
    {
        // QtTest calls cleanup() after a failed row as well, so a hook left by an Esc row cannot
        // reach the next one. The session is turned away from its database while the folder still
        // exists.
        Session->SetWaitHooks({});
        Session->SetDatabase(QString());
        folder_.reset();
    }
    void cleanupTestCase() { box_.reset(); }

    void onFile_data()
    {
        addColumns();
        using K = TErrorKind;
        // Expected for the kinds that these rows give no sentence of their own: Constraint,
        // ReadOnly, DiskFull and PermissionDenied.
        const QString general = QStringLiteral("Databáze příkaz nepřijala");
        // SQLite reports code 1 for this row and the five after it, up to the missing column,
        // though each expects a different kind. The code alone therefore cannot decide the kind.
        QTest::newRow("syntax") << QStringList{} << "O" << "select * form tib" << K::Syntax << "1" << "form"
                                << "poblíž slova „form“";
        QTest::newRow("incomplete") << QStringList{} << "O" << "select * from tib where" << K::Incomplete << "1" << ""
                                    << "Příkaz končí dřív, než je hotový";
        QTest::newRow("unclosed quote") << QStringList{} << "O" << "select * from tib where jmeno = 'Petr"
                                        << K::UnclosedQuote << "1" << "" << "Chybí uzavírací uvozovka";
        QTest::newRow("unknown character") << QStringList{} << "O" << "select # from tib" << K::UnknownCharacter << "1"
                                           << "#" << "znak „#“";
        QTest::newRow("no such table") << QStringList{} << "O" << "select * from tab" << K::NoSuchTable << "1" << "tab"
                                       << "Tabulka „tab“ v databázi není";
        QTest::newRow("no such column") << QStringList{} << "O" << "select t.prijmeny from tib t" << K::NoSuchColumn
                                        << "1" << "t.prijmeny" << "V tabulce není sloupec „t.prijmeny“";
        // From here to "not a query" the expected code is empty: these failures carry no code of
        // the engine.
        QTest::newRow("parameter of the query") << QStringList{} << "O" << "select * from tib where vek > :vek"
                                                << K::Parameter << "" << "vek" << "Dvojtečka";
        QTest::newRow("parameter of the engine") << QStringList{} << "E" << "delete from tib where vek > ?"
                                                 << K::Parameter << "" << "" << "Znak „?“";
        QTest::newRow("two statements") << QStringList{} << "O" << "select * from tib; select 1"
                                        << K::MultipleStatements << "" << "" << "jen jeden";
        QTest::newRow("no statement") << QStringList{} << "E" << "-- nic" << K::NoStatement << "" << ""
                                      << "není žádný příkaz";
        QTest::newRow("not a query") << QStringList{} << "O" << "delete from tib where vek < 0" << K::NotAQuery << ""
                                     << "" << "nevrací žádné řádky";
        // SQLite's extended codes keep the basic code in the low byte: 1555 = 6 * 256 + 19 and
        // 1299 = 5 * 256 + 19, where 19 is a constraint violation. Both this row and the next thus
        // end in the same kind.
        QTest::newRow("primary key") << QStringList{"create table u (x integer primary key)", "insert into u values (1)"}
                                     << "E" << "insert into u values (1)" << K::Constraint << "1555" << "" << general;
        QTest::newRow("not null") << QStringList{"create table n (x not null)"} << "E" << "insert into n values (null)"
                                  << K::Constraint << "1299" << "" << general;
        QTest::newRow("read-only") << QStringList{"pragma query_only = on"} << "E" << "delete from tib" << K::ReadOnly
                                   << "8" << "" << general;
        // SQLite does not lower the limit below the file's present size, so asking for 1 page
        // forbids further growth. The insert then needs room for 40,000 characters, two hex digits
        // for each of 20,000 random bytes, and runs into the limit.
        QTest::newRow("full") << QStringList{"pragma max_page_count = 1"} << "E"
                              << "insert into tib (jmeno) select hex(randomblob(20000))" << K::DiskFull << "13" << ""
                              << general;
        // 23 is SQLite's code for a statement its authorizer denies.
        QTest::newRow("refused by the program") << QStringList{} << "E" << "pragma journal_mode = off"
                                                << K::PermissionDenied << "23" << "" << general;
        // This row and the next end with the same code, 9, for an interrupted statement. Only the
        // kind and the sentence tell the user's Esc from the time limit.
        QTest::newRow("Esc") << QStringList{} << "O Esc" << EndlessOnFile << K::StoppedByUser << "9" << ""
                             << "Příkaz jste zastavili dřív, než doběhl.";
        QTest::newRow("time limit") << QStringList{} << "O" << EndlessOnFile << K::StoppedByTimeLimit << "9" << ""
                                    << "časový limit";
    }
    void onFile()
    {
        // There is no server to ask here, so the statement counts as running from the start.
        check([] { return true; });
    }

    // Another program writing to the file: its lock outlasts the engine's wait for it.
    void fileBusy()
    {
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(folder_->DatabasePath().toUtf8().constData(), &other), SQLITE_OK);
        // Closing the connection also rolls back its open transaction, on whichever line the test
        // returns.
        const auto closed = qScopeGuard([&] { sqlite3_close(other); });
        // Takes the write lock at once without changing anything. It is held until the connection
        // closes, so however long the delete waits, it cannot get through.
        QCOMPARE(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
        const std::exception_ptr failure = run(QStringLiteral("E"), QStringLiteral("delete from tib"));
        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const EDatabaseError& error) {
            QCOMPARE(int(error.Kind), int(TErrorKind::Busy));
            QCOMPARE(error.Code, QStringLiteral("5"));
        }
    }

    void fileMissing()
    {
        // Naming the missing file is not expected to fail; the failure comes with the first
        // command, inside run(). "select 1" needs no table, so opening the file is all that can go
        // wrong, and no empty database may be created in its place.
        Session->SetDatabase(QStringLiteral("chybi.db"));
        const std::exception_ptr failure = run(QStringLiteral("O"), QStringLiteral("select 1"));
        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const EDatabaseError& error) {
            QCOMPARE(int(error.Kind), int(TErrorKind::CannotOpen));
            QCOMPARE(error.Code, QStringLiteral("14"));
        }
    }

    void onServer_data()
    {
        addColumns();
        using K = TErrorKind;
        const QString general = QStringLiteral("Databáze příkaz nepřijala");
        // PostgreSQL gives 42601 for this row and the next two alike, so here too the kind has to
        // come from more than the code.
        QTest::newRow("syntax") << QStringList{} << "O" << "select * form tib" << K::Syntax << "42601" << "form"
                                << "poblíž slova „form“";
        QTest::newRow("incomplete") << QStringList{} << "O" << "select * from tib where" << K::Incomplete << "42601"
                                    << "" << "Příkaz končí dřív, než je hotový";
        QTest::newRow("unclosed quote") << QStringList{} << "O" << "select * from tib where jmeno = 'Petr"
                                        << K::UnclosedQuote << "42601" << "" << "Chybí uzavírací uvozovka";
        QTest::newRow("no such table") << QStringList{} << "O" << "select * from tab" << K::NoSuchTable << "42P01"
                                       << "tab" << "Tabulka „tab“ v databázi není";
        // The expected sentence suggests a real column close to the mistyped one, so this row
        // depends on tib having a column jmeno.
        QTest::newRow("no such column") << QStringList{} << "O" << "select jmneo from tib" << K::NoSuchColumn << "42703"
                                        << "jmneo" << "Nechtěli jste napsat jmeno?";
        QTest::newRow("qualified column") << QStringList{} << "O" << "select t.prijmeny from tib t" << K::NoSuchColumn
                                          << "42703" << "t.prijmeny" << "V tabulce není sloupec „t.prijmeny“";
        // Temporary tables go away with their session, so u and n leave nothing behind in the
        // database that the server tests share.
        QTest::newRow("primary key")
            << QStringList{"create temporary table u (x integer primary key)", "insert into u values (1)"} << "E"
            << "insert into u values (1)" << K::Constraint << "23505" << "" << general;
        QTest::newRow("not null") << QStringList{"create temporary table n (x integer not null)"} << "E"
                                  << "insert into n values (null)" << K::Constraint << "23502" << "" << general;
        // The setting applies to transactions begun after it, so the delete already runs in a
        // read-only one.
        QTest::newRow("read-only") << QStringList{"set default_transaction_read_only = on"} << "E" << "delete from tib"
                                   << K::ReadOnly << "25006" << "" << general;
        // Here the server stops the statement itself after 50 milliseconds; the next row sets
        // nothing and waits for the program's own limit. Both end in 57014, as does Esc, but only
        // Esc may be reported as the user's doing.
        QTest::newRow("statement_timeout") << QStringList{"set statement_timeout = 50"} << "O" << EndlessOnServer
                                           << K::StoppedByTimeLimit << "57014" << "" << "časový limit";
        QTest::newRow("the program's time limit") << QStringList{} << "O" << EndlessOnServer << K::StoppedByTimeLimit
                                                  << "57014" << "" << "časový limit";
        QTest::newRow("Esc") << QStringList{} << "O Esc" << EndlessOnServer << K::StoppedByUser << "57014" << ""
                             << "Příkaz jste zastavili dřív, než doběhl.";
    }
    void onServer()
    {
        if (!serverRuns_)
            QSKIP("PostgreSQL's server programs are not installed");
        // The sample is loaded again for each row, before the session is pointed at the server and
        // the row's setup runs there.
        QVERIFY2(server_.LoadSample(Database), qPrintable(server_.Error()));
        Session->SetDatabase(server_.ConnectionString(Database));
        check([this] { return runs(QStringLiteral("pg_sleep")); });
    }

    // Another session holds a row the statement would change, longer than lock_timeout lets
    // the statement wait.
    void serverLockWait()
    {
        if (!serverRuns_)
            QSKIP("PostgreSQL's server programs are not installed");
        QVERIFY2(server_.LoadSample(Database), qPrintable(server_.Error()));
        PgConnection other(server_.ConnectionString(Database));
        other.Exec(QStringLiteral("begin"));
        // The row stays locked until the transaction ends, which here means as long as other
        // lives. The sample must contain a row with vek 62; with nothing locked, the delete would
        // succeed and the test would fail.
        other.Exec(QStringLiteral("select 1 from tib where vek = 62 for update"));
        Session->SetDatabase(server_.ConnectionString(Database));
        // In milliseconds. The server must give up waiting before the program's time limit stops
        // the statement, or the kind would be a different one.
        exec(QStringLiteral("set lock_timeout = 100"));
        const std::exception_ptr failure = run(QStringLiteral("E"), QStringLiteral("delete from tib"));
        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const EDatabaseError& error) {
            QCOMPARE(int(error.Kind), int(TErrorKind::LockWait));
            QCOMPARE(error.Code, QStringLiteral("55P03"));
        }
        const TFailureExplanation e = ExplainFailure(*box_, failure, TFailedCommand::ExecSQL);
        QVERIFY2(e.Sentence.contains(QStringLiteral("jiný uživatel databáze")), qPrintable(e.Sentence));
    }

    // The session's server process ended from another session: the next command fails so,
    // and the one after it connects again.
    void serverConnectionLost()
    {
        if (!serverRuns_)
            QSKIP("PostgreSQL's server programs are not installed");
        QVERIFY2(server_.LoadSample(Database), qPrintable(server_.Error()));
        Session->SetDatabase(server_.ConnectionString(Database));
        // Makes the session connect, so that there is a server process for ourPid() to find.
        exec(QStringLiteral("select 1"));
        const int pid = ourPid();
        QVERIFY(pid > 0);
        // With a timeout, here 10,000 milliseconds, the function waits for the process to end and
        // returns true only once it has. Without the wait, the next command could still reach the
        // old process.
        QCOMPARE(server_.Output(QStringLiteral("select pg_terminate_backend(%1, 10000)").arg(pid), Database),
                 QStringLiteral("t"));
        const std::exception_ptr failure = run(QStringLiteral("O"), QStringLiteral("select * from tib"));
        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const EDatabaseError& error) {
            QCOMPARE(int(error.Kind), int(TErrorKind::ConnectionLost));
        }
        const TFailureExplanation e = ExplainFailure(*box_, failure, TFailedCommand::Otevri);
        QVERIFY2(e.Sentence.contains(QStringLiteral("Další příkaz se k serveru připojí znovu.")), qPrintable(e.Sentence));
        // A null result is the proof of the promise in the sentence: the same session, given no
        // new database, runs the statement again.
        QVERIFY(!run(QStringLiteral("O"), QStringLiteral("select * from tib")));
    }

    // Another server process crashed: the server ends every session and restarts.
    void serverRestarted()
    {
        if (!serverRuns_)
            QSKIP("PostgreSQL's server programs are not installed");
        Session->SetDatabase(server_.ConnectionString(Database));
        exec(QStringLiteral("select 1"));
        PgConnection crashing(server_.ConnectionString(Database));
        // Run first so that the connection has a server process whose pid can be killed.
        crashing.Exec(QStringLiteral("select 1"));
        // PostgreSQL takes a process killed this way for a crash that may have damaged shared
        // memory, so it ends the other sessions too, including the one under test. The signal can
        // be sent directly because the server runs on this machine.
        QCOMPARE(::kill(crashing.BackendPid(), SIGKILL), 0);
        // The server is back once it takes connections again.
        QTRY_VERIFY_WITH_TIMEOUT(serverAccepts(), 30000);
        // The server is already back, but the session still holds the connection that the crash
        // ended, and learns of it only with this command.
        const std::exception_ptr failure = run(QStringLiteral("O"), QStringLiteral("select 1"));
        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const EDatabaseError& error) {
            // Only the kind is required here; the code and message are shown if it differs.
            QVERIFY2(error.Kind == TErrorKind::ServerRestarted, qPrintable(error.Code + u' ' + error.Message));
        }
        const TFailureExplanation e = ExplainFailure(*box_, failure, TFailedCommand::Otevri);
        QVERIFY2(e.Sentence.contains(QStringLiteral("server se restartuje")), qPrintable(e.Sentence));
        // The failure must not stick to the session: the next command connects to the restarted
        // server and succeeds.
        QVERIFY(!run(QStringLiteral("O"), QStringLiteral("select 1")));
    }
};

QUERVO_TEST_MAIN(TestFailureKinds)
#include "test_failure_kinds.moc"
