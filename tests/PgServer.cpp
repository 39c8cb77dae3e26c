/*
 * Start() makes the folder, fills it through run() with initdb, launches postgres as a child
 * process and polls until it answers. SQL then goes through Exec(), which takes its connection
 * from the map kept by connection() and gathers rows or the first error; LoadSample(), Output()
 * and StartWithClassDatabase() build on it. A step that fails leaves its reason in error_. Start()
 * has to come first, as the command lines, the log and the connection strings depend on dir_.
 */
#include "PgServer.h"
#include <QDeadlineTimer>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <csignal>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

namespace {

const char UnprivilegedUser[] = "nobody";
const char UnprivilegedGroup[] = "nogroup";
const int Port = 5432;  // alone in its folder's socket, so it clashes with no other server

// A Unix socket's path must fit in 107 bytes: a long temporary folder falls back to /tmp.
QString temporaryBase()
{
    const QString base = QDir::tempPath();
    // The folder's own name adds 17 characters and the socket's file, /.s.PGSQL.5432, another 14,
    // so a base of 60 ASCII characters gives a path of 91.
    return base.size() > 60 ? QStringLiteral("/tmp") : base;
}

}  // namespace

PgServer::PgServer() : bin_(BinDir()) {}

// Stopping comes before the members go: server_ is then destroyed ahead of dir_, so the folder is
// removed once the server has ended.
PgServer::~PgServer()
{
    Stop();
}

// The pointer still belongs to connections_: a caller must not finish it, nor use it after
// closeConnections().
pg_conn* PgServer::connection(const QString& database)
{
    auto found = connections_.find(database);
    if (found == connections_.end()) {
        // Named apart from the program's own sessions, which the tests look for by name.
        const QString info = ConnectionString(database)
                             + QStringLiteral(" client_encoding=UTF8 application_name=quervo-test-fixture");
        PGconn* conn = PQconnectdb(info.toUtf8().constData());
        if (!conn) {
            error_ = QStringLiteral("out of memory connecting to the server");
            return nullptr;
        }
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);  // "does not exist, skipping"
        // A connection that failed is kept too: the check below reports it, and the next call
        // tries it again through PQreset.
        found = connections_.emplace(database, conn).first;
    } else if (PQstatus(found->second) != CONNECTION_OK) {
        // This opens a new session with the same parameters, so temporary tables and settings of
        // the old one are gone. The status turns bad when a call meets the loss, so a dropped idle
        // connection is first noticed by the script that uses it.
        PQreset(found->second);
    }
    if (PQstatus(found->second) != CONNECTION_OK) {
        error_ = QStringLiteral("cannot connect to %1: %2").arg(database, QString::fromUtf8(PQerrorMessage(found->second)));
        return nullptr;
    }
    return found->second;
}

void PgServer::closeConnections()
{
    for (const auto& [database, conn] : connections_)
        PQfinish(conn);
    // Emptied so that a second Stop(), such as the destructor's after an explicit one, does not
    // finish the same connections twice.
    connections_.clear();
}

QString PgServer::BinDir()
{
    // Debian keeps each major version's programs apart; the newest installed one serves.
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, since as text 9 would come before 16. A name that is no number counts
    // as 0 and goes last.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& name : names) {
        const QString bin = versions.filePath(name + QStringLiteral("/bin"));
        // Both programs must be there, so a version folder without the server is passed over for
        // the next older one.
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/postgres")))
            return bin;
    }
    return {};
}

// Under root, a program runs as nobody through setpriv; the server itself also gets a signal
// for a fast shutdown when the test dies, so that no crashed test leaves a server behind.
QStringList PgServer::commandLine(const QString& program, const QStringList& arguments, bool server) const
{
    // Needed without root as well, as it carries --pdeathsig. It replaces itself with the program
    // it runs, so the process id held by server_ is that of postgres.
    QStringList line = {QStringLiteral("setpriv")};
    if (geteuid() == 0)
        line << QStringLiteral("--reuid=%1").arg(QLatin1String(UnprivilegedUser))
             << QStringLiteral("--regid=%1").arg(QLatin1String(UnprivilegedGroup)) << QStringLiteral("--clear-groups");
    if (server)
        line << QStringLiteral("--pdeathsig=INT");
    // The -- ends setpriv's own options, so that those of the program, such as -D, are passed on.
    line << QStringLiteral("--") << bin_ + u'/' + program;
    return line + arguments;
}

void PgServer::prepareProcess(QProcess& process) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps the programs' messages untranslated, whatever the locale of the user running the
    // tests.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("PGPASSWORD"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir_->path());  // one the server's user may enter
}

bool PgServer::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    prepareProcess(process);
    const QStringList line = commandLine(program, arguments, false);
    process.start(line.first(), line.mid(1));
    // A program that reads its input meets the end of it instead of waiting.
    process.closeWriteChannel();
    // The three tests catch different failures: not started or still running after 120 s, crashed,
    // and ended with an error code. A program still running is killed as process goes out of
    // scope.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = QStringLiteral("%1 failed: %2 %3")
                     .arg(program, QString::fromLocal8Bit(process.readAllStandardError()),
                          QString::fromLocal8Bit(process.readAllStandardOutput()));
        return false;
    }
    return true;
}

bool PgServer::Start()
{
    if (bin_.isEmpty()) {
        error_ = QStringLiteral("PostgreSQL's server programs are not installed");
        return false;
    }
    dir_ = std::make_unique<QTemporaryDir>(temporaryBase() + QStringLiteral("/quervo-pg-XXXXXX"));
    if (!dir_->isValid()) {
        error_ = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    if (geteuid() == 0) {
        const passwd* user = getpwnam(UnprivilegedUser);
        // QTemporaryDir lets just its owner in, so without the change of owner initdb, running as
        // that user, could not create the data folder.
        if (!user || chown(dir_->path().toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0) {
            error_ = QStringLiteral("cannot give the server's folder to %1").arg(QLatin1String(UnprivilegedUser));
            return false;
        }
    }
    const QString data = dir_->filePath(QStringLiteral("data"));
    // Trust authentication lets the tests connect as User without a password.
    if (!run(QStringLiteral("initdb"), {QStringLiteral("-D"), data, QStringLiteral("-U"), QString::fromLatin1(User),
                                         QStringLiteral("--auth=trust"), QStringLiteral("--locale=C"),
                                         QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")}))
        return false;
    // Only the folder's socket, no TCP; no waiting on the disk.
    server_ = std::make_unique<QProcess>();
    prepareProcess(*server_);
    server_->setStandardOutputFile(dir_->filePath(QStringLiteral("server.log")));
    // postgres logs to standard error; merged, it lands in server.log, where serverLog() reads it.
    server_->setProcessChannelMode(QProcess::MergedChannels);
    const QStringList line = commandLine(
        QStringLiteral("postgres"),
        {QStringLiteral("-D"), data, QStringLiteral("-c"), QStringLiteral("listen_addresses="), QStringLiteral("-c"),
         QStringLiteral("unix_socket_directories=") + dir_->path(), QStringLiteral("-p"), QString::number(Port),
         QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"),
         QStringLiteral("-c"), QStringLiteral("full_page_writes=off")},
        true);
    server_->start(line.first(), line.mid(1));
    // Success here means no more than that setpriv was launched; a postgres that fails afterwards
    // is found by waitUntilAccepting().
    if (!server_->waitForStarted()) {
        error_ = QStringLiteral("the server did not start: ") + server_->errorString();
        return false;
    }
    return waitUntilAccepting();
}

bool PgServer::waitUntilAccepting()
{
    const QDeadlineTimer deadline(60000);
    const QByteArray info = ConnectionString().toUtf8();
    // A server still starting up refuses sessions and does not count as PQPING_OK, so the loop
    // outlasts that phase too.
    while (PQping(info.constData()) != PQPING_OK) {
        // Looked at before the deadline, so a server that died is reported with its log at once
        // rather than after 60 s.
        if (server_->state() == QProcess::NotRunning) {
            error_ = QStringLiteral("the server stopped: ") + serverLog();
            return false;
        }
        if (deadline.hasExpired()) {
            error_ = QStringLiteral("the server did not accept connections within 60 s: ") + serverLog();
            return false;
        }
        // Besides pausing between pings, this wait is what lets QProcess notice the end that
        // state() then reports.
        server_->waitForFinished(20);  // returns early only if the server ends
    }
    error_.clear();
    return true;
}

QString PgServer::serverLog() const
{
    QFile log(dir_->filePath(QStringLiteral("server.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

void PgServer::Stop()
{
    // Done ahead of the early return, so the connections are freed even when the server has
    // already ended.
    closeConnections();
    if (!server_ || server_->state() == QProcess::NotRunning)
        return;
    // SIGINT: a fast shutdown, ending the clients' sessions.
    ::kill(pid_t(server_->processId()), SIGINT);
    // A server that has not shut down after 30 s is killed outright; the last wait then collects
    // the ended process.
    if (!server_->waitForFinished(30000))
        server_->kill();
    server_->waitForFinished();
}

QString PgServer::ConnectionString(const QString& database) const
{
    // libpq takes a host that begins with a slash as the folder of a Unix socket.
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4").arg(SocketDir()).arg(Port).arg(QLatin1String(User), database);
}

// The folder's slashes cannot stand in the host's place, so that stays empty and the folder goes
// in the query, /tmp/x as %2Ftmp%2Fx.
QString PgServer::Uri(const QString& database, const QString& password) const
{
    const QString userinfo = password.isEmpty() ? QString::fromLatin1(User)
                                                : QString::fromLatin1(User) + u':' + password;
    // Built by joining: the percent-encoded folder would read as placeholders to arg().
    return QStringLiteral("postgresql://") + userinfo + QStringLiteral("@/") + database + QStringLiteral("?host=")
           + QString::fromLatin1(QUrl::toPercentEncoding(SocketDir())) + QStringLiteral("&port=") + QString::number(Port);
}

bool PgServer::StartWithClassDatabase(const QString& database)
{
    // PostgreSQL allows a locale or encoding that differs from the template's with template0. The
    // statement goes alone because create database is refused inside a transaction. The name is
    // unquoted and so folded to lower case, while ConnectionString() passes it as given: use a
    // plain lower-case one.
    return Start()
           && Exec(QStringLiteral("create database %1 template template0 locale 'C' encoding 'UTF8'").arg(database));
}

bool PgServer::LoadSample(const QString& database, const QString& more)
{
    QFile script(QStringLiteral(QUERVO_SOURCE_DIR "/sample/tib-postgresql.sql"));
    if (!script.open(QIODevice::ReadOnly)) {
        error_ = script.errorString();
        return false;
    }
    // Sent as one script, so an error in more also takes back the drop and the new table, unless
    // the script handles transactions itself.
    return Exec(QStringLiteral("drop table if exists tib;\n") + QString::fromUtf8(script.readAll()) + more, nullptr,
                database);
}

QString PgServer::Output(const QString& sql, const QString& database, const QString& null)
{
    QString out;
    // Rows (1, a) and (2, b) give 1|a and 2|b on two lines. A single NULL shown as empty text
    // trims to the same empty string as no rows; pass null to tell them apart.
    return Exec(sql, &out, database, null) ? out.trimmed() : QStringLiteral("error: ") + error_;
}

bool PgServer::Exec(const QString& script, QString* output, const QString& database, const QString& null)
{
    PGconn* conn = connection(database);
    if (!conn)
        return false;
    if (output)
        output->clear();
    // A simple query runs each statement in turn, giving each one's result, and skips the rest
    // after an error.
    QString failure;
    if (!PQsendQuery(conn, script.toUtf8().constData()))
        failure = QString::fromUtf8(PQerrorMessage(conn));
    // Read until it returns nullptr, after an error too: libpq takes no new command on the
    // connection before that.
    while (PGresult* result = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK && output) {
            for (int row = 0; row < PQntuples(result); ++row) {
                QStringList cells;
                for (int column = 0; column < PQnfields(result); ++column)
                    cells << (PQgetisnull(result, row, column) ? null
                                                               : QString::fromUtf8(PQgetvalue(result, row, column)));
                *output += cells.join(u'|') + u'\n';
            }
        } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY
                   && failure.isEmpty()) {
            failure = QString::fromUtf8(PQresultErrorMessage(result));
        }
        PQclear(result);
    }
    // Reached by a script that began a transaction and did not end it, or failed inside it. A lost
    // connection is not idle either; the rollback then merely fails.
    if (PQtransactionStatus(conn) != PQTRANS_IDLE)
        PQclear(PQexec(conn, "rollback"));
    // Covers a connection that broke without a result carrying the error.
    if (failure.isEmpty() && PQstatus(conn) != CONNECTION_OK)
        failure = QString::fromUtf8(PQerrorMessage(conn));
    if (!failure.isEmpty()) {
        // Rows gathered before the error stay in *output.
        error_ = QStringLiteral("SQL failed: ") + failure.trimmed();
        return false;
    }
    return true;
}
