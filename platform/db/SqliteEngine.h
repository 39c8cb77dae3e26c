#pragma once
// The engine on a SQLite file: the session's connection, its dialect, and live results read
// and written by rowid.
#include "db/Engine.h"

class TSession;

class SqliteEngine : public Engine {
public:
    explicit SqliteEngine(TSession& session) : session_(session) {}

    EngineText StatementText(const QString& text, bool paramCheck) const override;
    OpenedResult OpenResult(const QString& sql, bool requestLive, bool queryOnly) override;
    void Execute(const QString& sql) override;
    bool InTransaction() const override;
    void EndTransaction(bool commit) override;
    void Close() override;

private:
    TSession& session_;
};
