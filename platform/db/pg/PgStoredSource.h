#pragma once
// The rows of a read-only result on a server: each row the statement's stream yields is kept in
// a row store, so that going back never runs it again. Let go of (before another command, or
// while the program waits), going past the kept rows runs the statement again and goes on only
// if that run yields the kept rows first, value for value; otherwise the result starts over as
// the new run (EResultChanged).
#include "db/RowSource.h"
#include "db/RowStore.h"
#include <memory>

class PgEngine;

class PgStoredSource : public RowSource {
public:
    PgStoredSource(PgEngine& engine, QString sql, std::vector<TField> fields, qint64 blockRows);
    ~PgStoredSource() override;

    std::vector<TRow> ReadBlock(qint64 start, qint64 count) override;
    void FillRow(qint64, TRow&) override {}
    TRow WholeRow(qint64 index, const TRow&) override { return store_.ReadWhole(index, int(fields_.size())); }
    qint64 KnownCount() const override { return count_; }
    qint64 Count() override;
    void Park() override;
    bool RunsAgainAfterPark() const override { return true; }
    bool ReadOn(const std::function<bool()>& stop) override;
    sqlite3* Connection() const override { return nullptr; }

private:
    bool stepOn();
    void start();
    // The stream's next row into row_; false at its end.
    bool next();
    [[noreturn]] void startOver();

    std::shared_ptr<PgEngine> keep_;  // the engine outlives the session's switch to another
    PgEngine& engine_;
    QString sql_;
    RowStore store_;
    bool streaming_ = false;
    qint64 streamPos_ = 0;  // rows the stream has yielded since it started
    qint64 count_ = -1;
    TRow row_;
};
