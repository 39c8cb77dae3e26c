#pragma once
// The rows of a read-only result: each row its stream yields is kept in a row store, so that
// going back never runs the statement again. Once let go of, going past the kept rows runs the
// statement again and goes on only if that run yields the kept rows first, value for value;
// otherwise the result starts over as the new run (EResultChanged).
#include "db/RowSource.h"
#include "db/RowStore.h"
#include <memory>

// Where a read-only result's rows come from, one at a time: a statement stepped on a file, or
// a server's stream.
class RowStream {
public:
    virtual ~RowStream() = default;
    // The next row (false after the last, when the stream lets go of what it holds); after
    // Stop, or once it ended, the statement runs again from its first row.
    virtual bool Next() = 0;
    // Between its first row and its end: neither stopped nor ended.
    virtual bool Running() const = 0;
    virtual void Stop() = 0;
    // The current row kept at the store's end; or whether it is the kept row at index.
    virtual void AppendTo(RowStore& store) = 0;
    virtual bool Matches(RowStore& store, qint64 index) = 0;
    virtual const void* ReadsThrough() const = 0;
    virtual bool BlocksWriters() const { return false; }
};

class StoredSource : public RowSource {
public:
    StoredSource(std::unique_ptr<RowStream> stream, std::vector<TField> fields, qint64 blockRows);

    std::vector<TRow> ReadBlock(qint64 start, qint64 count) override;
    void FillRow(qint64, TRow&) override {}
    TRow WholeRow(qint64 index, const TRow&) override { return store_.ReadWhole(index, int(fields_.size())); }
    qint64 KnownCount() const override { return count_; }
    qint64 Count() override;
    void Park() override;
    bool RunsAgainAfterPark() const override { return true; }
    bool ReadOn(const std::function<bool()>& stop) override;
    qint64 FirstRowNs() const override { return firstRowNs_; }
    const void* ReadsThrough() const override { return stream_->ReadsThrough(); }
    bool BlocksWriters() const override { return stream_->BlocksWriters(); }

private:
    // Keeps the stream's next row; false at its end.
    bool stepOn();
    bool next();
    // The run again does not yield the kept rows: they are dropped, and the next read starts
    // the new run. Throws EResultChanged.
    [[noreturn]] void startOver();

    std::unique_ptr<RowStream> stream_;
    RowStore store_;
    qint64 streamPos_ = 0;  // rows the stream has yielded since it started
    qint64 count_ = -1;
    qint64 firstRowNs_ = 0;
};
