#include "db/StoredSource.h"
#include "db/Session.h"

StoredSource::StoredSource(std::unique_ptr<RowStream> stream, std::vector<TField> fields, qint64 blockRows)
    : RowSource(std::move(fields)), stream_(std::move(stream)), store_(blockRows)
{
}

bool StoredSource::next()
{
    // A run's first step does the statement's work before its first row: a sort, a grouping.
    const qint64 startNs = stream_->Running() ? -1 : Session->NowNs();
    try {
        const bool row = stream_->Next();
        if (startNs >= 0)
            firstRowNs_ = Session->NowNs() - startNs;
        return row;
    } catch (const EDatabaseError&) {
        Park();
        throw;
    }
}

bool StoredSource::stepOn()
{
    // Another command may have stopped the stream meanwhile (a server runs one at a time).
    if (!stream_->Running())
        streamPos_ = 0;
    // Run again: its first rows must be the rows kept, or it is another result.
    for (; streamPos_ < store_.Count(); ++streamPos_) {
        bool same = false;
        try {
            same = next() && stream_->Matches(store_, streamPos_);
        } catch (const EDatabaseError&) {
            Park();
            throw;
        }
        if (!same)
            startOver();
    }
    if (!next()) {
        count_ = store_.Count();
        Park();
        return false;
    }
    ++streamPos_;
    try {
        stream_->AppendTo(store_);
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
    if (!stream_->Running())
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
    stream_->Stop();
    streamPos_ = 0;
}
