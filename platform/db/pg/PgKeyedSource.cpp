#include "db/pg/PgKeyedSource.h"
#include "db/pg/PgTableRows.h"
#include "db/RowStore.h"
#include <QHash>
#include <algorithm>

PgKeyedSource::PgKeyedSource(PgKeyPages pages, PgTableRows& table, std::vector<TField> fields)
    : EditableSource(std::move(fields)), pages_(std::move(pages)), table_(table)
{
}

QByteArray PgKeyedSource::keyOf(const TRow& row) const
{
    return RowStore::Encoded(table_.KeyOf(row));
}

void PgKeyedSource::readOn(qint64 end, Fresh* fresh)
{
    const qint64 read = runs_.Runs().front().size();
    if (counted_ || read >= end)
        return;
    const qint64 wanted = end - read;
    std::vector<TRow> rows = pages_.Read({runs_.BoundBefore(1), {}, &runs_.AllWritten()}, false, wanted, 0, false);
    for (TRow& row : rows) {
        const qint64 at = runs_.Append(0, keyOf(row));
        if (fresh)
            fresh->emplace_back(at, std::move(row));
    }
    if (qint64(rows.size()) < wanted)
        counted_ = true;
}

void PgKeyedSource::fillGap(size_t run, qint64 gapStart, qint64 from, qint64 to, Fresh* fresh, bool mayStartOver)
{
    const qint64 size = runs_.GapBefore(run);
    const qint64 wanted = to - from;
    const qint64 fromFront = from, fromBack = size - to;
    const bool closes = from == 0 && to == size;
    const bool backwards = fromBack < fromFront;
    const qint64 offset = backwards ? fromBack : fromFront;
    // Passing many rows, the server passes keys more cheaply (from the index alone); the rows
    // then come by key.
    const bool keysOnly = offset >= LongOffset;
    // Closing the gap, one row more tells whether another program added rows to it.
    std::vector<TRow> rows = pages_.Read({runs_.BoundBefore(run), runs_.BoundFrom(run), &runs_.AllWritten()},
                                         backwards, wanted + (closes ? 1 : 0), offset, keysOnly);
    std::vector<QByteArray> keys;
    for (const TRow& row : rows)
        keys.push_back(keyOf(row));
    // Fewer rows than counted: some have gone since, and their places show empty.
    if (runs_.PlaceRead(run, from, wanted, backwards, std::move(keys)) && mayStartOver)
        startOver();
    if (fresh && !keysOnly && qint64(rows.size()) <= wanted) {
        const qint64 first = gapStart + from + (backwards ? wanted - qint64(rows.size()) : 0);
        for (size_t i = 0; i < rows.size(); ++i)
            fresh->emplace_back(first + qint64(i), std::move(rows[i]));
    }
}

std::vector<TRow> PgKeyedSource::ReadBlock(qint64 start, qint64 count)
{
    Fresh fresh;
    readOn(start + count, &fresh);
    const qint64 end = std::min(start + count, runs_.Places());
    if (start >= end)
        return {};
    for (qint64 i = start; i < end;) {
        const Runs::Place place = runs_.Locate(i);
        if (!place.inGap) {
            i += runs_.Runs()[place.run].size() - place.offset;
            continue;
        }
        const qint64 gapStart = i - place.offset;
        const qint64 to = std::min(end, gapStart + runs_.GapBefore(place.run));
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
        const QByteArray key = runs_.KeyAt(i);
        rows[size_t(i - start)] = emptyRow(key);  // unless the table still holds it
        if (runs_.Vanished(i))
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

QByteArray PgKeyedSource::keyAt(qint64 index, bool mayStartOver)
{
    readOn(index + 1, nullptr);
    const Runs::Place place = runs_.Locate(index);
    if (place.inGap) {
        if (place.offset >= runs_.GapBefore(place.run))
            throw RowGone();  // past the end
        fillGap(place.run, index - place.offset, place.offset, place.offset + 1, nullptr, mayStartOver);
    }
    return runs_.KeyAt(index);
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
    if (counted_)
        return runs_.Places();
    // The last rows, read backwards from the end, and the rows between them and those read
    // from the start counted without reading them.
    const std::optional<QByteArray> after = runs_.BoundBefore(1);
    const std::vector<TRow> last = pages_.Read({after, {}, &runs_.AllWritten()}, true, BackRows, 0, true);
    Runs::Run end;
    if (qint64(last.size()) == BackRows)
        end.gapBefore = pages_.Count({after, RowStore::Encoded(last.front()), &runs_.AllWritten()});
    runs_.InsertRun(runs_.Runs().size(), std::move(end));
    for (const TRow& key : last)
        runs_.Append(runs_.Runs().size() - 1, RowStore::Encoded(key));
    runs_.Join();
    counted_ = true;
    return runs_.Places();
}

void PgKeyedSource::ReplaceRow(qint64 index, const TRow& row)
{
    const QByteArray now = keyOf(row);
    if (keyAt(index, false) != now)
        runs_.NoteWritten(now);  // under its new key it may turn up again in a read to come
    runs_.Set(index, now);
}

void PgKeyedSource::InsertRow(qint64 index, const TRow& row)
{
    // The row before which it goes, or else the one after which it goes, has its place.
    readOn(index + 1, nullptr);
    if (index < runs_.Places())
        keyAt(index, false);
    else if (index > 0)
        keyAt(index - 1, false);
    const QByteArray key = keyOf(row);
    runs_.Insert(index, key);
    runs_.NoteWritten(key);
}

void PgKeyedSource::RemoveRow(qint64 index)
{
    keyAt(index, false);
    runs_.Erase(index);
}

void PgKeyedSource::startOver()
{
    runs_ = Runs();
    counted_ = false;
    throw EResultChanged();
}
