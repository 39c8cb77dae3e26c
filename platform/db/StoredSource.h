#pragma once
// The rows of a read-only result: each row the statement yields is kept in a row store, so
// that going back never runs the statement again. Once let go of, the statement runs again
// only to go past the rows kept; each read also reads ahead for half as long as the statement has
// worked so far, so such re-runs grow rarer the further the user goes.
#include "db/RowSource.h"
#include "db/RowStore.h"
#include "db/Statement.h"

class StoredSource : public RowSource {
public:
    // Takes over a prepared statement that yields these fields.
    StoredSource(sqlite3_stmt* stmt, std::vector<TField> fields, qint64 blockRows);

    std::vector<TRow> ReadBlock(qint64 start, qint64 count, std::vector<TRow>& spare) override;
    void FillRow(qint64, TRow&) override {}
    TRow WholeRow(qint64 index, const TRow&) override { return store_.ReadWhole(index, int(fields_.size())); }
    qint64 KnownCount() const override { return count_; }
    qint64 Count() override;
    void Park() override;
    sqlite3* Connection() const override { return stmt_.Connection(); }

private:
    // Keeps the statement's next row; false at its end.
    bool stepOn();

    Statement stmt_;
    RowStore store_;
    qint64 stmtPos_ = 0;  // rows the statement has yielded since it started
    qint64 count_ = -1;
};
