#pragma once
// Reads a result set on demand: a bounded cache of blocks of rows in front of the source the
// rows come from (a read-only result's stored rows, or a keyed result's rowids).
// Rows become values only when asked for (a read-only result keeps the others encoded, a live
// one only their rowids), so memory stays small whatever the result's size.
#include "db/DB.h"
#include "db/OpenReader.h"
#include "db/RowBlockCache.h"
#include "db/RowSource.h"
#include <memory>

class TSession;

class ResultCursor : public OpenReader {
public:
    using Row = TRow;
    static constexpr qint64 BlockRows = RowBlockCache::BlockRows;

    // A result of the session's, read from source: a live one when it is an EditableSource.
    ResultCursor(TSession& session, std::unique_ptr<RowSource> source);
    ~ResultCursor();
    ResultCursor(const ResultCursor&) = delete;
    ResultCursor& operator=(const ResultCursor&) = delete;

    const std::vector<TField>& Fields() const { return source_->Fields(); }
    // The row at index, or nullptr past the last row. Throws EDatabaseError if the engine fails.
    const Row* RowAt(qint64 index);
    // The row at index with its long values whole (RowAt gives previews of them), or an empty
    // row past the last one. The row read last is kept until it changes. Throws EDatabaseError
    // if the row is gone or another program changed what is shown of it.
    Row WholeRow(qint64 index);
    // The number of rows, or -1 while the end has not been reached.
    qint64 KnownCount() const { return source_->KnownCount(); }
    // Reaches the end without decoding rows, if it is not known yet.
    qint64 Count();
    void Park() override
    {
        source_->Park();
        parked_ = true;
        readingOn_ = false;
    }
    bool MayReadOn() const override { return !parked_ && KnownCount() < 0 && source_->RunsAgainAfterPark(); }
    qint64 FirstRowNs() const override { return source_->FirstRowNs(); }
    void StartReadingOn(qint64 untilNs) override
    {
        readingOn_ = true;
        readOnUntilNs_ = untilNs;
    }
    bool ReadingOn() const override { return readingOn_; }
    void ReadOnUntil(qint64 sliceEndNs) override;
    const void* ReadsThrough() const override { return source_->ReadsThrough(); }
    bool BlocksWriters() const override { return source_->BlocksWriters(); }

    // How often the result started over as a new run (EResultChanged): places from before
    // belong to another run. OnStartedOver is called each time, before the exception leaves.
    qint64 Runs() const { return runs_; }
    std::function<void()> OnStartedOver;
    // Drops the rows kept in memory: they are read again when asked for.
    void ForgetRows()
    {
        cache_.Clear();
        forgetWhole(wholeIndex_);
    }
    // Called when reading on while the program waits has reached the end: the count is known.
    std::function<void()> OnEndReached;

    // Live results: the grid's own changes, each row as the table holds it after the write.
    bool Keyed() const { return keyed_ != nullptr; }
    void ReplaceRow(qint64 index, Row row);
    void InsertRow(qint64 index, Row row);
    void RemoveRow(qint64 index);

private:
    // Reads block b, and the blocks after it when the user goes on through the rows.
    std::vector<Row>* readBlocks(qint64 b);

    // Reads the row at index into its place in the cache (again, if it was read before).
    void fill(qint64 index, Row& row);
    void forgetWhole(qint64 index);

    TSession& session_;
    std::unique_ptr<RowSource> source_;
    qint64 wholeIndex_ = -1;  // the row last read whole, and its values
    Row whole_;
    EditableSource* keyed_ = nullptr;  // source_, when it is live
    RowBlockCache cache_;
    // The cache is out of date: the source started over as a new run.
    void startedOver();
    // What read() returns, the cache put right first if the source starts over meanwhile.
    template <typename Read>
    auto fromSource(Read read)
    {
        try {
            return read();
        } catch (const EResultChanged&) {
            startedOver();
            throw;
        }
    }

    // Going on through the rows action after action, each read takes more blocks (up to
    // MaxReadAhead), so that one read of the file serves several pages; rows with long values
    // gain nothing from sharing a read.
    static constexpr qint64 MaxReadAhead = 64;
    bool parked_ = false;         // the source was let go of since it was last read
    qint64 runs_ = 0;
    bool readingOn_ = false;
    qint64 readOnUntilNs_ = 0;
    qint64 lastBlockRead_ = -1;   // the last block the latest read took
    qint64 readAhead_ = 1;        // blocks the next read in order takes
};
