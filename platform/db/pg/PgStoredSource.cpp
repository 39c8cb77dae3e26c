#include "db/pg/PgStoredSource.h"
#include "db/pg/PgEngine.h"

PgStoredSource::PgStoredSource(PgEngine& engine, QString sql, std::vector<TField> fields, qint64 blockRows)
    : RowSource(std::move(fields)), keep_(engine.shared_from_this()), engine_(engine), sql_(std::move(sql)), store_(blockRows)
{
}

PgStoredSource::~PgStoredSource()
{
    Park();
}

void PgStoredSource::start()
{
    engine_.StartStream(this, sql_, [this] {
        streaming_ = false;
        streamPos_ = 0;
    });
    streaming_ = true;
    streamPos_ = 0;
}

bool PgStoredSource::next()
{
    bool row = false;
    try {
        row = engine_.NextRow(row_);
    } catch (const EDatabaseError&) {
        streaming_ = false;  // the stream ended with the failure: the next read runs it again
        throw;
    }
    if (!row)
        streaming_ = false;
    return row;
}

bool PgStoredSource::stepOn()
{
    if (!streaming_) {
        start();
        // Run again: its first rows must be the rows kept, or it is another result.
        for (; streamPos_ < store_.Count(); ++streamPos_)
            if (!next() || !store_.Matches(streamPos_, row_))
                startOver();
    }
    if (!next()) {
        count_ = store_.Count();
        return false;
    }
    ++streamPos_;
    try {
        store_.Append(row_);
    } catch (const EDatabaseError&) {
        Park();  // the row is not kept: the next read comes back for it
        throw;
    }
    return true;
}

void PgStoredSource::startOver()
{
    Park();
    store_.Clear();
    count_ = -1;
    throw EResultChanged();
}

std::vector<TRow> PgStoredSource::ReadBlock(qint64 start, qint64 count)
{
    while (count_ < 0 && store_.Count() < start + count && stepOn()) {
    }
    return store_.Read(start, count, int(fields_.size()));
}

bool PgStoredSource::ReadOn(const std::function<bool()>& stop)
{
    if (!streaming_)
        return false;  // let go of: only a read that was asked for runs it again
    while (count_ < 0 && !stop())
        stepOn();
    return count_ < 0;
}

qint64 PgStoredSource::Count()
{
    while (count_ < 0 && stepOn()) {
    }
    return count_;
}

void PgStoredSource::Park()
{
    if (streaming_)
        engine_.StopStream(this);
    streaming_ = false;
    streamPos_ = 0;
}
