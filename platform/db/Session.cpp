#include "db/Session.h"
#include "db/ResultCursor.h"
#include <QDir>
#include <sqlite3.h>

static TSession defaultSession;
TSession* Session = &defaultSession;

TSession::~TSession()
{
    Close();
}

void TSession::Fail(const char* what)
{
    QString message = what ? QString::fromUtf8(what)
                           : (db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("Database error"));
    throw EDatabaseError(message);
}

sqlite3* TSession::Connection()
{
    if (db_)
        return db_;
    const QByteArray path = QDir::current().absoluteFilePath(DefaultDatabase).toUtf8();
    sqlite3* db = nullptr;
    // No CREATE flag: a missing database is a failure, and we never leave a file behind.
    int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw EDatabaseError(message);
    }
    // Double quotes never fall back to names, LIKE tells capitals from small letters,
    // statements cannot write the schema behind SQLite's back, and no extension loads.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_busy_timeout(db, 1000);
    char* err = nullptr;
    // Reading the schema proves the file is a database before anything else runs.
    rc = sqlite3_exec(db, "PRAGMA case_sensitive_like = ON; SELECT count(*) FROM sqlite_schema;",
                      nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        sqlite3_close_v2(db);
        throw EDatabaseError(message);
    }
    db_ = db;
    return db_;
}

sqlite3_stmt* TSession::Prepare(const QString& sql)
{
    sqlite3* db = Connection();
    const QByteArray text = sql.toUtf8();
    const char* begin = text.constData();
    const char* end = begin + text.size();
    sqlite3_stmt* stmt = nullptr;
    // Walk the text piece by piece: exactly one piece may be a statement, the others only
    // semicolons, spaces and comments.
    const char* tail = begin;
    while (tail < end) {
        sqlite3_stmt* next = nullptr;
        const char* rest = nullptr;
        int rc = sqlite3_prepare_v2(db, tail, int(end - tail), &next, &rest);
        if (rc != SQLITE_OK || (next && stmt)) {
            QString message = rc != SQLITE_OK ? QString::fromUtf8(sqlite3_errmsg(db))
                                              : QStringLiteral("Only one statement can be run at a time");
            sqlite3_finalize(next);
            sqlite3_finalize(stmt);
            throw EDatabaseError(message);
        }
        if (next)
            stmt = next;
        if (!rest || rest <= tail)
            break;
        tail = rest;
    }
    if (!stmt)
        throw EDatabaseError(QStringLiteral("No SQL statement available"));
    if (sqlite3_bind_parameter_count(stmt) > 0) {
        sqlite3_finalize(stmt);
        throw EDatabaseError(QStringLiteral("The statement has a parameter without a value"));
    }
    return stmt;
}

sqlite3_stmt* TSession::PrepareBound(const QString& sql)
{
    sqlite3* db = Connection();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        Fail();
    }
    return stmt;
}

void TSession::RunToEnd(sqlite3_stmt* stmt)
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
        sqlite3_reset(stmt);
        throw EDatabaseError(message);
    }
}

void TSession::ReleaseReaders()
{
    for (ResultCursor* c : cursors_)
        c->Park();
}

void TSession::Close()
{
    for (ResultCursor* c : cursors_)
        c->Park();
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}
