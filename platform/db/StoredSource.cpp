#include "db/StoredSource.h"

StoredSource::StoredSource(Statement&& stmt, std::vector<TField> fields, qint64 blockRows)
    : RowSource(std::move(fields)), stmt_(std::move(stmt)), store_(blockRows)
{
}

bool StoredSource::stepOn()
{
    const int columns = int(fields_.size());
    // Run again: its first rows must be the rows kept, or it is another result.
    while (stmtPos_ < store_.Count()) {
        bool same = false;
        try {
            same = stepOrPark(stmt_) && store_.Matches(stmtPos_, stmt_.Handle(), columns);
        } catch (const EDatabaseError&) {
            Park();
            throw;
        }
        if (!same)
            startOver();
        ++stmtPos_;
    }
    if (!stepOrPark(stmt_)) {
        count_ = store_.Count();
        Park();
        return false;
    }
    ++stmtPos_;
    try {
        store_.Append(stmt_.Handle(), columns);
    } catch (const EDatabaseError&) {
        Park();  // the row is not kept: the next read comes back for it
        throw;
    }
    return true;
}

void StoredSource::startOver()
{
    Park();
    store_.Clear();
    count_ = -1;
    throw EResultChanged();
}

std::vector<TRow> StoredSource::ReadBlock(qint64 start, qint64 count)
{
    while (count_ < 0 && store_.Count() < start + count && stepOn()) {
    }
    return store_.Read(start, count, int(fields_.size()));
}

bool StoredSource::ReadOn(const std::function<bool()>& stop)
{
    if (stmtPos_ < store_.Count())
        return false;  // let go of: only a read that was asked for runs it again
    while (count_ < 0 && !stop())
        stepOn();
    return count_ < 0;
}

qint64 StoredSource::Count()
{
    while (count_ < 0 && stepOn()) {
    }
    return count_;
}

void StoredSource::Park()
{
    stmt_.Reset();
    stmtPos_ = 0;
}
