#pragma once
// The rows of a read-only result: read by stepping its statement; a row already passed is
// reached by running the statement again and skipping ahead without decoding.
#include "db/RowSource.h"
#include "db/Statement.h"

class RerunSource : public RowSource {
public:
    // Takes over a prepared statement that yields these fields.
    RerunSource(sqlite3_stmt* stmt, std::vector<TField> fields);

    std::vector<TRow> ReadBlock(qint64 start, qint64 count) override;
    void FillRow(qint64, TRow&) override {}
    qint64 KnownCount() const override { return count_; }
    qint64 Count() override;
    void Park() override;
    sqlite3* Connection() const override { return stmt_.Connection(); }

private:
    bool step();
    void seek(qint64 index);

    Statement stmt_;
    qint64 stmtPos_ = 0;  // index of the row the next step yields
    qint64 count_ = -1;
};
