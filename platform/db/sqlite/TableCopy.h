#pragma once
// The SQLite engine's sandbox for a change task: a copy in memory of one table as it was
// before the change, in a private in-memory database.
#include "db/TaskCheck.h"
#include "db/sqlite/Statement.h"
#include <memory>

class SqliteEngine;

class SqliteTableCopy : public ChangeSandbox {
public:
    ~SqliteTableCopy() override;
    // See Engine::TableWritten.
    static QString TableWritten(SqliteEngine& engine, const QString& changeSql);
    // Copies the table (its rows with their rowids, its indexes and triggers) as the engine's
    // connection sees it now, with the other tables its triggers read or write; nullptr when
    // the table passes MaxBytes, ETaskRefused when those tables take it past. See
    // Engine::TakeSandbox.
    static std::unique_ptr<SqliteTableCopy> Take(SqliteEngine& engine, const QString& table);
    QString Table() const override;
    // Other tables the expected statement reads are read from the file, as committed; its
    // triggers run on the copy, on the tables copied for them. Rowids are left out of the rows
    // compared: an inserted row may get another one.
    void CompareAfter(const QString& expectedSql, const Compare& compare) override;
    // PRAGMA data_version: another connection committed to the file.
    bool ChangedElsewhere() override;
    // Rowids too (unless columns take all of the rowid's names), with the table's triggers and
    // foreign keys held off.
    void Restore() override;

private:
    explicit SqliteTableCopy(SqliteEngine& engine);
    // The expected change prepared on the copy.
    Statement prepareChange(const QString& engineSql) const;
    struct Data;
    SqliteEngine& engine_;
    std::unique_ptr<Data> d_;
};
