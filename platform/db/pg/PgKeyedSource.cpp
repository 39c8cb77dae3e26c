#include "db/pg/PgKeyedSource.h"
#include "db/pg/PgTableRows.h"
#include "db/RowStore.h"
#include <QHash>
#include <algorithm>

PgKeyedSource::PgKeyedSource(PgKeyPages pages, PgTableRows& table, std::vector<TField> fields)
    : EditableSource(std::move(fields)), pages_(std::move(pages)), table_(table)
{
}

PgKeyedSource::Place PgKeyedSource::locate(qint64 index) const
{
    qint64 pos = 0;
    for (size_t r = 0; r < runs_.size(); ++r) {
        const Run& run = runs_[r];
        if (index < pos + run.gapBefore)
            return {r, index - pos, true};
        pos += run.gapBefore;
        if (index < pos + qint64(run.keys.size()))
            return {r, index - pos, false};
        pos += qint64(run.keys.size());
    }
    return {runs_.size(), index - pos, true};
}

qint64 PgKeyedSource::covered() const
{
    qint64 places = 0;
    for (const Run& run : runs_)
        places += run.gapBefore + qint64(run.keys.size());
    return places;
}

qint64 PgKeyedSource::gapSize(size_t run) const
{
    return run < runs_.size() ? runs_[run].gapBefore : std::max<qint64>(count_ - covered(), 0);
}

QByteArray PgKeyedSource::keyOf(const TRow& row) const
{
    return RowStore::Encoded(table_.KeyOf(row));
}

QByteArray PgKeyedSource::boundBefore(size_t run) const
{
    for (size_t r = run; r-- > 0;)
        if (!runs_[r].high.isEmpty())
            return runs_[r].high;
    return {};
}

QByteArray PgKeyedSource::boundFrom(size_t run) const
{
    for (size_t r = run; r < runs_.size(); ++r)
        if (!runs_[r].low.isEmpty())
            return runs_[r].low;
    return {};
}

void PgKeyedSource::readOn(qint64 end, Fresh* fresh)
{
    Run& first = runs_.front();
    const qint64 read = qint64(first.keys.size());
    if (count_ >= 0 || read >= end)
        return;
    const qint64 wanted = end - read;
    std::vector<TRow> rows = pages_.Read({first.high, {}, &written_}, false, wanted, 0, false);
    for (TRow& row : rows) {
        first.keys.push_back(keyOf(row));
        if (fresh)
            fresh->emplace_back(qint64(first.keys.size()) - 1, std::move(row));
    }
    if (!rows.empty()) {
        if (first.low.isEmpty())
            first.low = first.keys[size_t(read)];
        first.high = first.keys.back();
    }
    if (qint64(rows.size()) < wanted)
        count_ = qint64(first.keys.size());
}

void PgKeyedSource::fillGap(size_t run, qint64 gapStart, qint64 from, qint64 to, Fresh* fresh, bool mayStartOver)
{
    const qint64 size = gapSize(run);
    const qint64 wanted = to - from;
    const qint64 fromFront = from, fromBack = size - to;
    const bool closes = from == 0 && to == size;
    const bool backwards = fromBack < fromFront;
    const qint64 offset = backwards ? fromBack : fromFront;
    // Passing many rows, the server passes keys more cheaply (from the index alone); the rows
    // then come by key.
    const bool keysOnly = offset >= LongOffset;
    // Closing the gap, one row more tells whether another program added rows to it.
    std::vector<TRow> rows = pages_.Read({boundBefore(run), boundFrom(run), &written_}, backwards,
                                         wanted + (closes ? 1 : 0), offset, keysOnly);
    if (closes && qint64(rows.size()) > wanted) {
        if (mayStartOver)
            startOver();
        rows.resize(size_t(wanted));  // the rows placed so far keep their places
    }
    // Fewer rows than counted: some have gone since, and their places show empty.
    Run island;
    island.gapBefore = from;
    island.keys.resize(size_t(wanted));
    const qint64 first = backwards ? wanted - qint64(rows.size()) : 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const qint64 at = first + qint64(i);
        island.keys[size_t(at)] = keyOf(rows[i]);
        if (fresh && !keysOnly)
            fresh->emplace_back(gapStart + from + at, std::move(rows[i]));
    }
    if (!rows.empty()) {
        island.low = island.keys[size_t(first)];
        island.high = island.keys[size_t(first) + rows.size() - 1];
    }
    if (run < runs_.size())
        runs_[run].gapBefore = fromBack;
    runs_.insert(runs_.begin() + qint64(run), std::move(island));
    joinRuns();
}

void PgKeyedSource::joinRuns()
{
    for (size_t r = 1; r < runs_.size();) {
        if (runs_[r].gapBefore > 0) {
            ++r;
            continue;
        }
        Run& before = runs_[r - 1];
        Run& run = runs_[r];
        before.keys.insert(before.keys.end(), std::make_move_iterator(run.keys.begin()),
                           std::make_move_iterator(run.keys.end()));
        if (before.low.isEmpty())
            before.low = run.low;
        if (!run.high.isEmpty())
            before.high = run.high;
        runs_.erase(runs_.begin() + qint64(r));
    }
}

std::vector<TRow> PgKeyedSource::ReadBlock(qint64 start, qint64 count)
{
    Fresh fresh;
    readOn(start + count, &fresh);
    const qint64 end = std::min(start + count, count_ >= 0 ? count_ : covered());
    if (start >= end)
        return {};
    for (qint64 i = start; i < end;) {
        const Place place = locate(i);
        if (!place.inGap) {
            i += qint64(runs_[place.run].keys.size()) - place.offset;
            continue;
        }
        const qint64 gapStart = i - place.offset;
        const qint64 to = std::min(end, gapStart + gapSize(place.run));
        fillGap(place.run, gapStart, place.offset, to - gapStart, &fresh, true);
        i = to;
    }
    // Rows read before come again by key, in one statement.
    std::vector<TRow> rows(size_t(end - start));
    std::vector<bool> have(rows.size());
    for (auto& [at, row] : fresh)
        if (at >= start && at < end) {
            rows[size_t(at - start)] = std::move(row);
            have[size_t(at - start)] = true;
        }
    std::vector<TRow> keys;
    QHash<QByteArray, qint64> placeOf;
    for (qint64 i = start; i < end; ++i) {
        if (have[size_t(i - start)])
            continue;
        const QByteArray& key = keySlot(i);
        rows[size_t(i - start)] = emptyRow(key);  // unless the table still holds it
        if (key.isEmpty())
            continue;
        keys.push_back(RowStore::Decoded(key, table_.KeyColumns()));
        placeOf.insert(key, i);
    }
    for (TRow& row : table_.Read(keys))
        if (const auto at = placeOf.constFind(keyOf(row)); at != placeOf.cend())
            rows[size_t(*at - start)] = std::move(row);
    return rows;
}

TRow PgKeyedSource::emptyRow(const QByteArray& encoded) const
{
    // A row gone from the table keeps its place, empty; its key says which row it was.
    const TRow key = RowStore::Decoded(encoded, table_.KeyColumns());
    TRow row(qsizetype(fields_.size()));
    for (qsizetype i = 0; i < key.size(); ++i)
        row[row.size() - key.size() + i] = key[i];
    return row;
}

TRow PgKeyedSource::readRow(const QByteArray& key)
{
    const std::vector<TRow> rows = key.isEmpty() ? std::vector<TRow>() : table_.Read({RowStore::Decoded(key, table_.KeyColumns())});
    return rows.empty() ? emptyRow(key) : rows.front();
}

QByteArray& PgKeyedSource::keySlot(qint64 index)
{
    const Place place = locate(index);
    return runs_.at(place.run).keys.at(size_t(place.offset));
}

QByteArray PgKeyedSource::keyAt(qint64 index, bool mayStartOver)
{
    readOn(index + 1, nullptr);
    const Place place = locate(index);
    if (place.inGap) {
        if (place.offset >= gapSize(place.run))
            throw RowGone();  // past the end
        fillGap(place.run, index - place.offset, place.offset, place.offset + 1, nullptr, mayStartOver);
    }
    return keySlot(index);
}

void PgKeyedSource::FillRow(qint64 index, TRow& row)
{
    row = readRow(keyAt(index, true));
}

TRow PgKeyedSource::WholeRow(qint64, const TRow& shown)
{
    const TRow key = table_.KeyOf(shown);
    const std::vector<TRow> rows = key.isEmpty() ? std::vector<TRow>() : table_.Read({key});
    if (rows.empty())
        throw RowGone();
    RequireShownRow(shown, rows.front());
    return rows.front();
}

qint64 PgKeyedSource::Count()
{
    if (count_ >= 0)
        return count_;
    // The last rows, read backwards from the end, and the rows between them and those read
    // from the start counted without reading them.
    Run& first = runs_.front();
    std::vector<QByteArray> last;
    for (const TRow& key : pages_.Read({first.high, {}, &written_}, true, BackRows, 0, true))
        last.push_back(RowStore::Encoded(key));
    if (qint64(last.size()) < BackRows) {
        Run rest;
        rest.keys = std::move(last);
        if (!rest.keys.empty()) {
            rest.low = rest.keys.front();
            rest.high = rest.keys.back();
        }
        runs_.push_back(std::move(rest));
    } else {
        Run end;
        end.gapBefore = pages_.Count({first.high, last.front(), &written_});
        end.low = last.front();
        end.high = last.back();
        end.keys = std::move(last);
        runs_.push_back(std::move(end));
    }
    joinRuns();
    count_ = covered();
    return count_;
}

void PgKeyedSource::noteWritten(const QByteArray& key)
{
    if (std::find(written_.begin(), written_.end(), key) == written_.end())
        written_.push_back(key);
}

void PgKeyedSource::ReplaceRow(qint64 index, const TRow& row)
{
    keyAt(index, false);
    QByteArray& key = keySlot(index);
    const QByteArray now = keyOf(row);
    if (key != now)
        noteWritten(now);  // under its new key it may turn up again in a read to come
    key = now;
}

void PgKeyedSource::InsertRow(qint64 index, const TRow& row)
{
    // The row before which it goes, or else the one after which it goes, has its place.
    readOn(index + 1, nullptr);
    const qint64 size = count_ >= 0 ? count_ : covered();
    if (index < size)
        keyAt(index, false);
    else if (index > 0)
        keyAt(index - 1, false);
    const QByteArray key = keyOf(row);
    const Place place = locate(index);
    if (place.inGap)  // just past a run: it goes at the run's end
        runs_.at(place.run - 1).keys.push_back(key);
    else
        runs_[place.run].keys.insert(runs_[place.run].keys.begin() + place.offset, key);
    noteWritten(key);
    if (count_ >= 0)
        ++count_;
}

void PgKeyedSource::RemoveRow(qint64 index)
{
    keyAt(index, false);
    const Place place = locate(index);
    std::vector<QByteArray>& keys = runs_[place.run].keys;
    keys.erase(keys.begin() + place.offset);
    if (count_ >= 0)
        --count_;
}

void PgKeyedSource::startOver()
{
    runs_ = {Run{}};
    count_ = -1;
    written_.clear();
    throw EResultChanged();
}
