#include "db/sqlite/Connection.h"
#include "db/sqlite/SqliteError.h"
#include <sqlite3.h>

Connection::Connection(const QString& path, ProgressHandler progress, Authorizer authorizer, void* context)
{
    const QByteArray file = path.toUtf8();
    // No CREATE flag: a missing database is a failure, and we never leave a file behind. A
    // connection is used by one thread only: no lock around each call (reading a row's values
    // would spend a third of its time in them).
    const int rc = sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const EDatabaseError error = SqliteError(db_, rc);
        sqlite3_close_v2(db_);
        throw error;
    }
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_busy_timeout(db_, 1000);
    sqlite3_progress_handler(db_, 1000, progress, context);
    sqlite3_set_authorizer(db_, authorizer, context);
    try {
        Exec("PRAGMA case_sensitive_like = ON");
        // Reading the schema proves the file is a database before anything else runs.
        hold_ = Statement(db_, QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        HoldRead();
    } catch (...) {
        hold_ = Statement();
        sqlite3_close_v2(db_);
        throw;
    }
}

Connection::~Connection()
{
    hold_ = Statement();
    sqlite3_close_v2(db_);
}

void Connection::HoldRead()
{
    // Stepped once and not reset, the statement keeps the read open.
    if (!sqlite3_stmt_busy(hold_.Handle()) && !hold_.Step())
        hold_.Fail();
}

void Connection::LetGoRead()
{
    hold_.Reset();
}

bool Connection::InTransaction() const
{
    return !sqlite3_get_autocommit(db_);
}

bool Connection::HasMoved() const
{
    int moved = 0;
    return sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
}

void Connection::Exec(const char* sql)
{
    if (const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK)
        throw SqliteError(db_, rc);
}

Savepoint::Savepoint(sqlite3* db, const char* name) : db_(db), name_(name), outermost_(sqlite3_get_autocommit(db) != 0)
{
    exec("SAVEPOINT " + name_);
    open_ = true;
}

void Savepoint::exec(const QByteArray& sql)
{
    if (const int rc = sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr); rc != SQLITE_OK)
        throw SqliteError(db_, rc);
}

void Savepoint::Release(int tries)
{
    const QByteArray release = "RELEASE " + name_;
    for (int attempt = 1;; ++attempt) {
        const int rc = sqlite3_exec(db_, release.constData(), nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            open_ = false;
            return;
        }
        if ((rc & 0xff) != SQLITE_BUSY || attempt >= tries)
            throw SqliteError(db_, rc);
    }
}

Savepoint::~Savepoint()
{
    if (!open_ || sqlite3_get_autocommit(db_))
        return;  // released, or the engine has rolled everything back already
    const QByteArray undo = "ROLLBACK TO " + name_ + "; RELEASE " + name_;
    sqlite3_exec(db_, undo.constData(), nullptr, nullptr, nullptr);
    // A release that still cannot end our own transaction (another program keeps reading)
    // must not leave it open: later writes would nest in it and be lost. It holds only what
    // this savepoint did.
    if (outermost_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}
