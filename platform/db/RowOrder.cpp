#include "db/RowOrder.h"
#include <algorithm>
#include <limits>

bool RowOrder::Take(qint64 rowId)
{
    if (Touched(rowId))
        return false;
    if (takenAny_ && rowId <= highest_)
        risingSoFar_ = false;
    if (takenAny_ && rowId >= lowest_)
        fallingSoFar_ = false;
    highest_ = takenAny_ ? std::max(highest_, rowId) : rowId;
    lowest_ = takenAny_ ? std::min(lowest_, rowId) : rowId;
    takenAny_ = true;
    runs_.Append(0, rowId);
    return true;
}

void RowOrder::EndWithGap(qint64 rows)
{
    constexpr qint64 Lowest = std::numeric_limits<qint64>::min(), Highest = std::numeric_limits<qint64>::max();
    runs_.At(0).high = takenAny_ ? LastTaken() : (descending_ ? Highest : Lowest);
    Runs::Run end;
    end.gapBefore = std::max<qint64>(0, rows);
    end.low = descending_ ? Lowest : Highest;
    runs_.InsertRun(runs_.Runs().size(), std::move(end));
}

std::optional<qint64> RowOrder::GapIndexOf(qint64 index) const
{
    const Runs::Place place = runs_.Locate(index);
    if (!place.inGap || place.run == runs_.Runs().size())
        return std::nullopt;
    qint64 gapIndex = place.offset;
    for (size_t r = 1; r < place.run; ++r)
        gapIndex += runs_.Runs()[r].gapBefore;
    return gapIndex;
}

bool RowOrder::denseGap() const
{
    // The sides' nearest rowids with as many numbers between them as the gap has rows: every
    // number between is a rowid.
    const qint64 gap = runs_.Gaps();
    if (gap == 0 || runs_.AnyVanished() || HasIsland())
        return false;
    const qint64 low = descending_ ? back() : front(), high = descending_ ? front() : back();
    qint64 span = 0;
    if (__builtin_sub_overflow(high, low, &span) || span - 1 != gap)
        return false;
    // A row the grid wrote there has its place elsewhere.
    const QSet<qint64>& written = runs_.AllWritten();
    return std::none_of(written.begin(), written.end(), [&](qint64 id) { return id > low && id < high; });
}

std::optional<qint64> RowOrder::RowIdAt(qint64 index) const
{
    if (const std::optional<qint64> gapIndex = GapIndexOf(index)) {
        if (!denseGap())
            return std::nullopt;
        return descending_ ? front() - 1 - *gapIndex : front() + 1 + *gapIndex;
    }
    return runs_.KeyAt(index);
}

RowOrder::Fill RowOrder::FillFor(qint64 gapIndex) const
{
    // The part of the gap the place is in, filled from its nearer side.
    Fill fill;
    fill.BeforeIsland = HasIsland() && gapIndex < runs_.Runs()[1].gapBefore;
    const size_t r = runOf(fill);
    const qint64 first = HasIsland() && !fill.BeforeIsland ? runs_.Runs()[1].gapBefore : 0;
    const qint64 rows = runs_.Runs()[r].gapBefore;
    const qint64 local = gapIndex - first;
    fill.Backwards = local >= rows / 2;
    fill.Wanted = std::min(rows, (fill.Backwards ? rows - local : local + 1) + Spare);
    fill.Closes = fill.Wanted == rows;
    // The result goes down the rowids when it is sorted so; the rows come from the side filled.
    fill.Down = fill.Backwards != descending_;
    const qint64 before = *runs_.Runs()[r - 1].high, after = *runs_.Runs()[r].low;
    fill.From = fill.Backwards ? after : before;
    fill.Other = fill.Backwards ? before : after;
    return fill;
}

RowOrder::Fill RowOrder::JoinIsland() const
{
    Fill fill;
    fill.BeforeIsland = true;
    fill.Down = descending_;
    fill.From = front();
    fill.Other = *runs_.Runs()[1].low;
    fill.Wanted = runs_.Runs()[1].gapBefore;
    fill.Closes = true;
    return fill;
}

bool RowOrder::FillDense(qint64 gapIndex)
{
    if (!denseGap())
        return false;
    // The places keep the rowids they were shown with, whatever another program did since.
    const qint64 gap = runs_.Gaps();
    const bool backwards = gapIndex >= gap / 2;
    const bool down = backwards != descending_;
    const qint64 wanted = std::min(gap, (backwards ? gap - gapIndex : gapIndex + 1) + Spare);
    const size_t end = runs_.Runs().size() - 1;
    for (qint64 i = 0; i < wanted; ++i) {
        if (backwards)
            runs_.Prepend(end, back() + (down ? -1 : 1));
        else
            runs_.Append(0, front() + (down ? -1 : 1));
    }
    return true;
}

std::optional<RowOrder::IslandAsk> RowOrder::IslandFor(qint64 gapIndex) const
{
    constexpr qint64 Far = 16 * Spare;
    if (HasIsland() || gapIndex < Far || runs_.Gaps() - gapIndex <= Far)
        return std::nullopt;
    // The grid's own rows have their places elsewhere, but the engine would count them.
    const qint64 low = std::min(front(), back()), high = std::max(front(), back());
    const QSet<qint64>& written = runs_.AllWritten();
    if (std::any_of(written.begin(), written.end(), [&](qint64 id) { return id > low && id < high; }))
        return std::nullopt;
    return IslandAsk{front(), gapIndex - Spare, 2 * Spare};
}

bool RowOrder::MakeIsland(qint64 gapIndex, const IslandAsk& ask, std::vector<qint64> rowIds)
{
    // Asked for past one side only, the engine passes the offset's rows fastest.
    const qint64 back = this->back();
    rowIds.erase(std::find_if(rowIds.begin(), rowIds.end(), [&](qint64 id) { return descending_ ? id <= back : id >= back; }),
                 rowIds.end());
    if (qint64(rowIds.size()) <= gapIndex - ask.Offset)
        return false;  // fewer rows than counted there: reached by passing those before
    const qint64 rows = qint64(rowIds.size());
    runs_.PlaceRead(1, ask.Offset, rows, false, std::move(rowIds));
    return true;
}

bool RowOrder::Place(const Fill& fill, const std::vector<qint64>& found, qint64 reached)
{
    // Read backwards, the rows came from the end of their places.
    const size_t r = runOf(fill);
    std::vector<qint64> keys = found;
    if (fill.Backwards)
        std::reverse(keys.begin(), keys.end());
    // Fewer rows than counted: another program deleted some. Their places stay, empty and
    // without a rowid (every 64-bit number is a rowid a table may hold).
    const qint64 from = fill.Backwards ? runs_.Runs()[r].gapBefore - fill.Wanted : 0;
    return runs_.PlaceRead(r, from, fill.Wanted, fill.Backwards, std::move(keys), reached);
}

void RowOrder::Replace(qint64 index, qint64 rowId)
{
    if (!runs_.Vanished(index))
        NoteWritten(runs_.KeyAt(index));
    runs_.Set(index, rowId);
    NoteWritten(rowId);
}

void RowOrder::Insert(qint64 index, qint64 rowId)
{
    runs_.Insert(index, rowId);
    NoteWritten(rowId);
}

void RowOrder::Remove(qint64 index)
{
    if (!runs_.Vanished(index))
        NoteWritten(runs_.KeyAt(index));
    runs_.Erase(index);
}
