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
    keys_.push_back(rowId);
    return true;
}

void RowOrder::EndWithGap(qint64 rows)
{
    constexpr qint64 Lowest = std::numeric_limits<qint64>::min(), Highest = std::numeric_limits<qint64>::max();
    gap_ = std::max<qint64>(0, rows);
    front_ = takenAny_ ? LastTaken() : (descending_ ? Highest : Lowest);
    back_ = descending_ ? Lowest : Highest;
}

qint64 RowOrder::Count() const
{
    return keys_.size() + gap_ + (island_ ? island_->size() : 0) + fromEnd_.size();
}

qint64 RowOrder::placeOf(qint64 gapIndex) const
{
    return keys_.size() + gapIndex + (island_ && gapIndex >= island_->before ? island_->size() : 0);
}

std::optional<qint64> RowOrder::GapIndexOf(qint64 index) const
{
    qint64 i = index - keys_.size();
    if (i < 0)
        return std::nullopt;
    if (island_ && i >= island_->before) {
        i -= island_->size();
        if (i < island_->before)
            return std::nullopt;  // on the island
    }
    if (i >= gap_)
        return std::nullopt;
    return i;
}

bool RowOrder::denseGap() const
{
    // The sides' nearest rowids with as many numbers between them as the gap has rows: every
    // number between is a rowid.
    if (gap_ == 0 || !vanished_.empty() || island_)
        return false;
    const qint64 low = descending_ ? back_ : front_, high = descending_ ? front_ : back_;
    qint64 span = 0;
    if (__builtin_sub_overflow(high, low, &span) || span - 1 != gap_)
        return false;
    // A row the grid wrote there has its place elsewhere.
    return std::none_of(touched_.begin(), touched_.end(), [&](qint64 id) { return id > low && id < high; });
}

qint64 RowOrder::knownAt(qint64 index) const
{
    if (index < keys_.size())
        return keys_.at(index);
    if (island_) {
        const qint64 onIsland = index - keys_.size() - island_->before;
        if (onIsland >= 0 && onIsland < island_->size())
            return island_->at(onIsland);
    }
    return fromEnd_.at(Count() - 1 - index);
}

std::optional<qint64> RowOrder::RowIdAt(qint64 index) const
{
    if (const std::optional<qint64> gapIndex = GapIndexOf(index)) {
        if (!denseGap())
            return std::nullopt;
        return descending_ ? front_ - 1 - *gapIndex : front_ + 1 + *gapIndex;
    }
    return knownAt(index);
}

RowOrder::Fill RowOrder::FillFor(qint64 gapIndex) const
{
    // The part of the gap the place is in, filled from its nearer side.
    Fill fill;
    fill.BeforeIsland = island_ && gapIndex < island_->before;
    const qint64 first = island_ && !fill.BeforeIsland ? island_->before : 0;
    const qint64 rows = fill.BeforeIsland ? island_->before : gap_ - first;
    const qint64 local = gapIndex - first;
    fill.Backwards = local >= rows / 2;
    fill.Wanted = std::min(rows, (fill.Backwards ? rows - local : local + 1) + Spare);
    fill.Closes = fill.Wanted == rows;
    // The result goes down the rowids when it is sorted so; the rows come from the side filled.
    fill.Down = fill.Backwards != descending_;
    const bool afterIsland = island_ && !fill.BeforeIsland;
    fill.From = fill.Backwards ? (fill.BeforeIsland ? island_->low : back_) : (afterIsland ? island_->high : front_);
    fill.Other = fill.Backwards ? (afterIsland ? island_->high : front_) : (fill.BeforeIsland ? island_->low : back_);
    return fill;
}

RowOrder::Fill RowOrder::JoinIsland() const
{
    Fill fill;
    fill.BeforeIsland = true;
    fill.Down = descending_;
    fill.From = front_;
    fill.Other = island_->low;
    fill.Wanted = island_->before;
    fill.Closes = true;
    return fill;
}

bool RowOrder::FillDense(qint64 gapIndex)
{
    if (!denseGap())
        return false;
    // The places keep the rowids they were shown with, whatever another program did since.
    const bool backwards = gapIndex >= gap_ / 2;
    const bool down = backwards != descending_;
    const qint64 wanted = std::min(gap_, (backwards ? gap_ - gapIndex : gapIndex + 1) + Spare);
    qint64& side = backwards ? back_ : front_;
    for (qint64 i = 0; i < wanted; ++i)
        (backwards ? fromEnd_ : keys_).push_back(side += down ? -1 : 1);
    gap_ -= wanted;
    return true;
}

std::optional<RowOrder::IslandAsk> RowOrder::IslandFor(qint64 gapIndex) const
{
    constexpr qint64 Far = 16 * Spare;
    if (island_ || gapIndex < Far || gap_ - gapIndex <= Far)
        return std::nullopt;
    // The grid's own rows have their places elsewhere, but the engine would count them.
    const qint64 low = std::min(front_, back_), high = std::max(front_, back_);
    if (std::any_of(touched_.begin(), touched_.end(), [&](qint64 id) { return id > low && id < high; }))
        return std::nullopt;
    return IslandAsk{front_, gapIndex - Spare, 2 * Spare};
}

bool RowOrder::MakeIsland(qint64 gapIndex, const IslandAsk& ask, std::vector<qint64> rowIds)
{
    // Asked for past one side only, the engine passes the offset's rows fastest.
    rowIds.erase(std::find_if(rowIds.begin(), rowIds.end(), [&](qint64 id) { return descending_ ? id <= back_ : id >= back_; }),
                 rowIds.end());
    if (qint64(rowIds.size()) <= gapIndex - ask.Offset)
        return false;  // fewer rows than counted there: reached by passing those before
    Island island;
    island.before = ask.Offset;
    for (qint64 id : rowIds)
        island.up.push_back(id);
    island.low = rowIds.front();
    island.high = rowIds.back();
    gap_ -= qint64(rowIds.size());
    island_ = std::move(island);
    return true;
}

void RowOrder::Place(const Fill& fill, const std::vector<qint64>& found, qint64 reached)
{
    const bool afterIsland = island_ && !fill.BeforeIsland;
    KeySet& into = fill.Backwards ? (fill.BeforeIsland ? island_->down : fromEnd_) : (afterIsland ? island_->up : keys_);
    qint64& side = fill.Backwards ? (fill.BeforeIsland ? island_->low : back_) : (afterIsland ? island_->high : front_);
    const auto place = [&](qint64 id) {
        into.push_back(id);
        --gap_;
        if (fill.BeforeIsland)
            --island_->before;
    };
    for (qint64 id : found)
        place(id);
    side = reached;
    // Fewer rows than counted: another program deleted some. Their places stay, empty and
    // without a rowid (every 64-bit number is a rowid a table may hold).
    for (qint64 n = qint64(found.size()); n < fill.Wanted; ++n) {
        const qint64 first = afterIsland ? island_->before : 0;
        const qint64 rows = fill.BeforeIsland ? island_->before : gap_ - first;
        vanished_.insert(placeOf(fill.Backwards ? first + rows - 1 : first));
        place(0);
    }
    joinIfClosed();
}

void RowOrder::joinIfClosed()
{
    if (!island_)
        return;
    if (island_->before == 0) {
        for (qint64 i = 0; i < island_->size(); ++i)
            keys_.push_back(island_->at(i));
        front_ = island_->high;
        island_.reset();
    } else if (gap_ == island_->before) {
        for (qint64 i = island_->size() - 1; i >= 0; --i)
            fromEnd_.push_back(island_->at(i));
        back_ = island_->low;
        island_.reset();
    }
}

void RowOrder::shiftVanished(qint64 from, qint64 by)
{
    if (vanished_.empty())
        return;
    std::set<qint64> shifted;
    for (qint64 index : vanished_)
        shifted.insert(index < from ? index : index + by);
    vanished_ = std::move(shifted);
}

void RowOrder::Replace(qint64 index, qint64 rowId)
{
    if (!vanished_.erase(index))
        NoteWritten(knownAt(index));
    if (index < keys_.size())
        keys_.set(index, rowId);
    else
        fromEnd_.set(Count() - 1 - index, rowId);
    touched_.insert(rowId);
}

void RowOrder::Insert(qint64 index, qint64 rowId)
{
    if (index <= keys_.size())
        keys_.insert(index, rowId);
    else
        fromEnd_.insert(Count() - index, rowId);
    shiftVanished(index, 1);
    touched_.insert(rowId);
}

void RowOrder::Remove(qint64 index)
{
    if (!vanished_.count(index))
        NoteWritten(knownAt(index));
    if (index < keys_.size())
        keys_.erase(index);
    else
        fromEnd_.erase(Count() - 1 - index);
    vanished_.erase(index);
    shiftVanished(index + 1, -1);
}
