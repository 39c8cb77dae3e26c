#pragma once
// Where the rows of a result come from, block by block: a read-only result's stored rows, or a
// keyed (live) result's rowids. A cache of blocks sits in front of it.
#include "db/DB.h"
#include <functional>
#include <QVariant>
#include <vector>

class RowSource {
public:
    virtual ~RowSource() = default;
    const std::vector<TField>& Fields() const { return fields_; }

    // The rows from start on, up to count of them (fewer at the end, none past it). A keyed
    // source leaves the rows it has passed before empty: FillRow reads them when asked.
    virtual std::vector<TRow> ReadBlock(qint64 start, qint64 count) = 0;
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
    // Whether going on after Park runs the statement again: the rows read so far give no key
    // to go on from. Such a source is better read on within the read it has.
    virtual bool RunsAgainAfterPark() const = 0;
    // Steps on within the read the statement has, without being asked for rows, until stop()
    // says so; false once the end is reached or when it has been let go of, as it never runs
    // the statement again.
    virtual bool ReadOn(const std::function<bool()>& stop) = 0;
    // How long the statement's latest run took to its first row, in nanoseconds of the
    // session's clock; 0 if unknown.
    virtual qint64 FirstRowNs() const { return 0; }
    // The engine's connection the rows are read through, as an identity only.
    virtual const void* ReadsThrough() const = 0;
    // Whether the read it holds keeps other programs from writing (a file with a rollback
    // journal): reading on is then kept short.
    virtual bool BlocksWriters() const { return false; }

protected:
    explicit RowSource(std::vector<TField> fields) : fields_(std::move(fields)) {}
    // The statement's next row (false at its end); a failure parks the source first, so that
    // the next read runs the statement again.
    template <typename Stmt>
    bool stepOrPark(Stmt& stmt);
    std::vector<TField> fields_;
};

// A live result's rows, whose last fields tell each row in its table: the grid's own changes
// keep their places among them.
class EditableSource : public RowSource {
public:
    // Each row given as the table holds it after the write.
    virtual void ReplaceRow(qint64 index, const TRow& row) = 0;
    virtual void InsertRow(qint64 index, const TRow& row) = 0;
    virtual void RemoveRow(qint64 index) = 0;

protected:
    using RowSource::RowSource;
};

template <typename Stmt>
inline bool RowSource::stepOrPark(Stmt& stmt)
{
    try {
        return stmt.Step();  // at the end it resets: the read lock goes at once
    } catch (const EDatabaseError&) {
        Park();
        throw;
    }
}
