#pragma once
// The rows of a live result on a server, in primary-key order, read a page at a time by key
// and nothing held between reads: the session is idle whenever the program waits.
//
// The result is a row of runs: rows whose keys are known, read from the start, from the end
// (the count reached without reading the rows between) or from the middle (by offset from the
// nearest known key), with gaps of counted rows between them. Only the keys of rows read are
// kept, each in the row store's encoding. Each run keeps the first and last key the statement yielded into it, which bound the
// gaps beside it; rows the grid wrote keep their places and are skipped by every later read,
// so that none shows twice.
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
    qint64 KnownCount() const override { return count_; }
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
    struct Run {
        qint64 gapBefore = 0;    // rows counted but not read between the run before and this one
        std::vector<QByteArray> keys;  // in result order; empty for a row gone before it was read
        QByteArray low, high;          // the first and last key the statement yielded here; empty for none
    };
    // Where a place of the result is: in run's keys, or in the gap before it (run ==
    // runs_.size(): the rows after the last run).
    struct Place {
        size_t run = 0;
        qint64 offset = 0;
        bool inGap = false;
    };
    using Fresh = std::vector<std::pair<qint64, TRow>>;  // rows read, with their places

    Place locate(qint64 index) const;
    qint64 covered() const;  // the places the runs and the gaps between them take
    qint64 gapSize(size_t run) const;
    QByteArray boundBefore(size_t run) const;
    QByteArray boundFrom(size_t run) const;
    // While the end is not known: reads on from the rows read so far up to end.
    void readOn(qint64 end, Fresh* fresh);
    // Reads the places [from, to) of the gap before run, starting at gapStart; from the side
    // nearer to them.
    void fillGap(size_t run, qint64 gapStart, qint64 from, qint64 to, Fresh* fresh, bool mayStartOver);
    void joinRuns();
    // The key at index, its row read first if it is in a gap.
    QByteArray keyAt(qint64 index, bool mayStartOver);
    QByteArray& keySlot(qint64 index);
    // A row's key, encoded; empty for a place whose row is unknown.
    QByteArray keyOf(const TRow& row) const;
    // The row as the table holds it now; empty (its key aside) if it is gone.
    TRow readRow(const QByteArray& key);
    TRow emptyRow(const QByteArray& key) const;
    void noteWritten(const QByteArray& key);
    [[noreturn]] void startOver();

    PgKeyPages pages_;
    PgTableRows& table_;
    std::vector<Run> runs_{Run{}};  // the first one starts the result
    qint64 count_ = -1;
    std::vector<QByteArray> written_;  // keys the grid wrote: they have their places
};
