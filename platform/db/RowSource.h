#pragma once
// Where the rows of a result come from, block by block: a read-only result's stored rows, or a
// keyed (live) result's rowids. A cache of blocks sits in front of it.
#include "db/DB.h"
#include "db/Statement.h"
#include <QElapsedTimer>
#include <QVariant>
#include <vector>

struct sqlite3;

class RowSource {
public:
    virtual ~RowSource() = default;
    const std::vector<TField>& Fields() const { return fields_; }

    // The rows from start on, up to count of them (fewer at the end, none past it). A keyed
    // source leaves the rows it has passed before empty: FillRow reads them when asked. New
    // rows may take the room of spare ones, rows no longer used.
    virtual std::vector<TRow> ReadBlock(qint64 start, qint64 count, std::vector<TRow>& spare) = 0;
    // Reads the row at index that ReadBlock left empty. Rows come with previews of their long
    // values (TCellPreview).
    virtual void FillRow(qint64 index, TRow& row) = 0;
    // The row at index with every value whole, shown being the row as it is shown. Throws
    // EDatabaseError if it is gone or no longer what is shown.
    virtual TRow WholeRow(qint64 index, const TRow& shown) = 0;
    // The number of rows, or -1 while the end has not been reached.
    virtual qint64 KnownCount() const = 0;
    // Reaches the end without decoding rows, if it is not known yet.
    virtual qint64 Count() = 0;
    // Lets go of the statement (no read lock held); a later read goes on where it was.
    virtual void Park() = 0;
    // The connection the rows are read through.
    virtual sqlite3* Connection() const = 0;

protected:
    explicit RowSource(std::vector<TField> fields) : fields_(std::move(fields)) {}
    // The statement's next row (false at its end); a failure parks the source first, so that
    // the next read runs the statement again.
    bool stepOrPark(Statement& stmt);
    // Steps on while step() yields, for half as long as the statement has worked since it
    // started, so that running it again after it was let go of grows rarer the further the
    // user goes. A failure only ends it: the rows asked for are there, those taken stay.
    template <typename Step>
    void readAhead(Step step);

    std::vector<TField> fields_;
    qint64 workedNs_ = 0;  // how long the statement has worked since it started
};

template <typename Step>
void RowSource::readAhead(Step step)
{
    QElapsedTimer ahead;
    ahead.start();
    try {
        bool more = true;
        while (more && ahead.nsecsElapsed() < workedNs_ / 2)
            for (int i = 0; i < 64 && (more = step()); ++i) {
            }
    } catch (const EDatabaseError&) {
    }
    workedNs_ += ahead.nsecsElapsed();
}

inline bool RowSource::stepOrPark(Statement& stmt)
{
    try {
        return stmt.Step();  // at the end it resets: the read lock goes at once
    } catch (const EDatabaseError&) {
        Park();
        throw;
    }
}
