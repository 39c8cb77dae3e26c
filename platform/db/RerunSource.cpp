/*
 * Reads run through step(), which keeps stmtPos_ at the index of the next row and learns count_
 * when the statement ends.
 */
#include "db/RerunSource.h"

RerunSource::RerunSource(sqlite3_stmt* stmt, std::vector<TField> fields)
    : RowSource(std::move(fields)), stmt_(stmt)
{
}

bool RerunSource::step()
{
    if (stepOrPark(stmt_)) {
        ++stmtPos_;
        return true;
    }
    // stmtPos_ has passed each row of this run, so it is the total; the next step begins again at
    // row 0.
    count_ = stmtPos_;
    stmtPos_ = 0;
    return false;
}

void RerunSource::seek(qint64 index)
{
    if (stmtPos_ > index)
        Park();
    while (stmtPos_ < index)
        if (!step())
            return;
}

std::vector<TRow> RerunSource::ReadBlock(qint64 start, qint64 count)
{
    if (count_ >= 0 && start >= count_)
        return {};
    seek(start);
    if (stmtPos_ != start)
        return {};  // the result ended before this block
    std::vector<TRow> rows;
    rows.reserve(count);
    while (qint64(rows.size()) < count && step())
        rows.push_back(stmt_.Decode(int(fields_.size())));
    return rows;
}

qint64 RerunSource::Count()
{
    // Counts on from the current place, since stmtPos_ already includes the rows passed.
    if (count_ < 0)
        while (step()) {
        }
    return count_;
}

void RerunSource::Park()
{
    stmt_.Reset();
    stmtPos_ = 0;
}
