#include "db/StoredSource.h"
#include <QElapsedTimer>

StoredSource::StoredSource(sqlite3_stmt* stmt, std::vector<TField> fields, qint64 blockRows)
    : RowSource(std::move(fields)), stmt_(stmt), store_(blockRows)
{
}

bool StoredSource::stepOn()
{
    // Run again: pass the rows kept before without decoding them.
    while (stmtPos_ < store_.Count()) {
        if (!stepOrPark(stmt_)) {
            count_ = store_.Count();  // fewer rows now: the result ends with those kept
            Park();
            return false;
        }
        ++stmtPos_;
    }
    if (!stepOrPark(stmt_)) {
        count_ = store_.Count();
        Park();
        return false;
    }
    ++stmtPos_;
    try {
        store_.Append(stmt_.Handle(), int(fields_.size()));
    } catch (const EDatabaseError&) {
        Park();  // the row is not kept: the next read comes back for it
        throw;
    }
    return true;
}

std::vector<TRow> StoredSource::ReadBlock(qint64 start, qint64 count, std::vector<TRow>&)
{
    if (count_ < 0 && store_.Count() < start + count) {
        QElapsedTimer worked;
        worked.start();
        while (store_.Count() < start + count && stepOn()) {
        }
        workedNs_ += worked.nsecsElapsed();
        readAhead([this] { return count_ < 0 && stepOn(); });
    }
    return store_.Read(start, count, int(fields_.size()));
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
    workedNs_ = 0;
}
