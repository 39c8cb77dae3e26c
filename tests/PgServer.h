#pragma once
// A PostgreSQL server of the test's own: a new cluster in a temporary folder (C collation,
// UTF-8), listening only on a Unix socket in that folder, stopped and removed at the end.
// PostgreSQL will not run as root, so under root the server runs as the user nobody. The
// server ends with the test process, also when that one crashes. The test's own SQL goes over
// one connection to each database, kept from call to call, so that a case resets its tables
// without starting a program.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>

struct pg_conn;

// In a test's initTestCase: skips the test where PostgreSQL is not installed, else starts the
// server with the class database.
#define QUERVO_START_CLASS_SERVER(server, database)                                                             \
    do {                                                                                                        \
        if (PgServer::BinDir().isEmpty())                                                                       \
            QSKIP("PostgreSQL's server programs (initdb, postgres) are not installed");                        \
        QVERIFY2((server).StartWithClassDatabase(database), qPrintable((server).Error()));                    \
    } while (false)

class PgServer {
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Where the server's programs are, or empty when no PostgreSQL is installed.
    static QString BinDir();

    // Makes the cluster and starts the server, waiting until it accepts connections; false
    // with Error() telling why.
    bool Start();
    void Stop();
    QString Error() const { return error_; }

    static constexpr const char* User = "quervo";
    QString SocketDir() const { return dir_ ? dir_->path() : QString(); }
    // key=value and URI forms for a database of the server.
    QString ConnectionString(const QString& database = QStringLiteral("postgres")) const;
    QString Uri(const QString& database = QStringLiteral("postgres"), const QString& password = {}) const;

    // Starts the server with a class database of that name (C collation, UTF-8), as the
    // program's documentation tells a teacher to make one; false with Error() telling why.
    bool StartWithClassDatabase(const QString& database);
    // The sample table tib made anew in database, followed by the further script given.
    bool LoadSample(const QString& database, const QString& more = {});
    // The rows of sql (see Exec), trimmed; the error as "error: …" when it fails.
    QString Output(const QString& sql, const QString& database, const QString& null = {});

    // Runs an SQL script (statements separated by semicolons) on database over the kept
    // connection, stopping at the first error; false with Error() then. The script is one
    // transaction unless it begins its own; one it leaves open is rolled back, so that the next
    // call starts afresh. *output gets the rows of every statement, one a line, columns joined
    // by |, NULL shown as null.
    bool Exec(const QString& script, QString* output = nullptr, const QString& database = QStringLiteral("postgres"),
              const QString& null = {});

private:
    // Runs a server program, as nobody when we are root; false with Error() on failure.
    bool run(const QString& program, const QStringList& arguments);
    QStringList commandLine(const QString& program, const QStringList& arguments, bool server) const;
    void prepareProcess(QProcess& process) const;
    bool waitUntilAccepting();
    QString serverLog() const;
    // The kept connection to database, made or made again as needed; nullptr with Error().
    pg_conn* connection(const QString& database);
    void closeConnections();

    std::unique_ptr<QTemporaryDir> dir_;
    QString bin_;
    std::unique_ptr<QProcess> server_;
    std::map<QString, pg_conn*> connections_;
    QString error_;
};
