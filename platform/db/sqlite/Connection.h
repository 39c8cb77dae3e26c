#pragma once
// One connection to a database file, owned: closed when the handle goes (statements still
// open keep it alive until they are finalized). It carries the engine's settings: double
// quotes never names, LIKE telling capitals from small letters, a defensive schema, no
// extensions, a 1 s busy timeout.
#include "db/sqlite/Statement.h"
#include <memory>

struct sqlite3;

class Connection {
public:
    using ProgressHandler = int (*)(void* context);
    using Authorizer = int (*)(void* context, int action, const char*, const char*, const char*, const char*);

    // Opens an existing database file (never creates one) and proves it is a database;
    // throws EDatabaseError if it cannot. The handlers get context.
    Connection(const QString& path, ProgressHandler progress, Authorizer authorizer, void* context);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Handle() const { return db_; }
    // Inside a transaction: one the user began, or a write of ours.
    bool InTransaction() const;
    // Whether the file it opened was deleted or replaced since.
    bool HasMoved() const;
    // Runs SQL of our own to its end; throws EDatabaseError with the engine's message.
    void Exec(const char* sql);
    // Keeps one read of the file open (a shared lock, or a snapshot in WAL mode), which the
    // statements that follow share instead of taking a lock each; the first proves the file is
    // a database. Throws EDatabaseError if the file cannot be read.
    void HoldRead();
    // Ends that read.
    void LetGoRead();

private:
    sqlite3* db_ = nullptr;
    Statement hold_;
};

// A savepoint: rolled back unless released. Inside our own transaction (none was open before
// it) undoing it also ends that transaction, so the connection is never left in one.
class Savepoint {
public:
    // On the connection behind db (a result keeps the handle of the connection it was read
    // through).
    Savepoint(sqlite3* db, const char* name);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    // Keeps what was done. Ending our own transaction waits for other programs' readers: while
    // they stay busy it is tried up to tries times. Throws EDatabaseError if it cannot; the
    // savepoint is then undone when the handle goes.
    void Release(int tries = 3);
    // Whether the savepoint began the transaction.
    bool Outermost() const { return outermost_; }

private:
    void exec(const QByteArray& sql);
    sqlite3* db_;
    QByteArray name_;
    bool outermost_;
    bool open_ = false;
};
