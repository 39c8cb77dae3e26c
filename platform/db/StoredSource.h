#pragma once
// The rows of a read-only result: each row the statement yields is kept in a row store, so
// that going back never runs the statement again. Once let go of, going past the kept rows runs
// the statement again and goes on only if that run yields the kept rows first, value for value;
// otherwise the result starts over as the new run (EResultChanged).
#include "db/RowSource.h"
#include "db/RowStore.h"
#include "db/Statement.h"

class StoredSource : public RowSource {
public:
    // Takes over a prepared statement that yields these fields.
    StoredSource(Statement&& stmt, std::vector<TField> fields, qint64 blockRows);

    std::vector<TRow> ReadBlock(qint64 start, qint64 count) override;
    void FillRow(qint64, TRow&) override {}
    TRow WholeRow(qint64 index, const TRow&) override { return store_.ReadWhole(index, int(fields_.size())); }
    qint64 KnownCount() const override { return count_; }
    qint64 Count() override;
    void Park() override;
    bool RunsAgainAfterPark() const override { return true; }
    bool ReadOn(const std::function<bool()>& stop) override;
    sqlite3* Connection() const override { return stmt_.Connection(); }

private:
    // Keeps the statement's next row; false at its end.
    bool stepOn();
    // The run again does not yield the kept rows: they are dropped, and the next read starts
    // the new run. Throws EResultChanged.
    [[noreturn]] void startOver();

    Statement stmt_;
    RowStore store_;
    qint64 stmtPos_ = 0;  // rows the statement has yielded since it started
    qint64 count_ = -1;
};
