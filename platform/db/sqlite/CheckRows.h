#pragma once
// The answer check's read on a SQLite file: one savepoint on the engine's connection (within
// the user's transaction when one is open), its statements prepared under a task guard, their
// rows decoded to values.
#include "db/TaskCheck.h"
#include "db/sqlite/Statement.h"
#include "db/sqlite/TaskGuard.h"
#include "db/sqlite/Connection.h"
#include <QStringDecoder>

class SqliteEngine;

// A prepared statement's rows for the check.
class SqliteCheckedRows : public CheckedRows {
public:
    explicit SqliteCheckedRows(Statement stmt);
    QStringList Columns() const override;
    void Rewind() override { stmt_.Reset(); }
    bool Next(TRow& row) override;
    // Straight from SQLite's values: text as its UTF-8 bytes.
    bool NextValues(std::vector<CheckedValue>& values) override;
    void Current(TRow& row) override;
    const Statement& Prepared() const { return stmt_; }

private:
    Statement stmt_;
    int columns_;
    // As QString::fromUtf8 decodes: a byte order mark kept, faults replaced.
    QStringDecoder decoder_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

class SqliteCheckRead : public CheckRead {
public:
    explicit SqliteCheckRead(SqliteEngine& engine);
    ~SqliteCheckRead() override;
    std::unique_ptr<CheckedRows> Query(const QString& engineSql) override;
    QString ExactSortTerm(int column) const override { return QStringLiteral("%1 COLLATE BINARY").arg(column); }

private:
    TaskGuard guard_;
    Savepoint read_;
};
