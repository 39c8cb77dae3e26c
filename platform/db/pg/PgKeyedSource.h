#pragma once
// The rows of a live result on a server, in primary-key order, read a page at a time by key
// and nothing held between reads: the session is idle whenever the program waits.
//
// Its places (KeyRuns) are read from the start, from the end (the count reached without reading
// the rows between) or from the middle (by offset from the nearest known key); only the keys
// are kept, in the row store's encoding. Rows the grid wrote are left out of every later read.
#include "db/KeyRuns.h"
#include "db/RowSource.h"
#include "db/pg/PgKeyPages.h"
#include <vector>

class PgTableRows;

class PgKeyedSource : public EditableSource {
public:
    PgKeyedSource(PgKeyPages pages, PgTableRows& table, std::vector<TField> fields);

    std::vector<TRow> ReadBlock(qint64 start, qint64 count) override;
    void FillRow(qint64 index, TRow& row) override;
    TRow WholeRow(qint64 index, const TRow& shown) override;
    qint64 KnownCount() const override { return counted_ ? runs_.Places() : -1; }
    qint64 Count() override;
    void Park() override {}
    bool RunsAgainAfterPark() const override { return false; }
    bool ReadOn(const std::function<bool()>&) override { return false; }
    const void* ReadsThrough() const override { return nullptr; }

    void ReplaceRow(qint64 index, const TRow& row) override;
    void InsertRow(qint64 index, const TRow& row) override;
    void RemoveRow(qint64 index) override;

    // Rows Count reads from the end: a screen of them, or more.
    static constexpr qint64 BackRows = 64;
    // Reading past this many rows of a gap, the keys are read alone first.
    static constexpr qint64 LongOffset = 1000;

private:
    using Runs = KeyRuns<KeyList<QByteArray>>;
    using Fresh = std::vector<std::pair<qint64, TRow>>;  // rows read, with their places

    // While the end is not known: reads on from the rows read so far up to end.
    void readOn(qint64 end, Fresh* fresh);
    // Reads the places [from, to) of the gap before run, starting at gapStart; from the side
    // nearer to them.
    void fillGap(size_t run, qint64 gapStart, qint64 from, qint64 to, Fresh* fresh, bool mayStartOver);
    // The key at index, its row read first if it is in a gap.
    QByteArray keyAt(qint64 index, bool mayStartOver);
    // A row's key, encoded; empty for a place whose row is unknown.
    QByteArray keyOf(const TRow& row) const;
    // The row as the table holds it now; empty (its key aside) if it is gone.
    TRow readRow(const QByteArray& key);
    TRow emptyRow(const QByteArray& key) const;
    [[noreturn]] void startOver();

    PgKeyPages pages_;
    PgTableRows& table_;
    Runs runs_;  // the keys read, in the row store's encoding
    bool counted_ = false;  // the end is known
};
