#include "db/KeyedSource.h"
#include <algorithm>
#include <limits>

KeyedSource::KeyedSource(Statement&& stmt, std::vector<TField> fields, KeyedTable& table, LivePlan plan)
    : RowSource(std::move(fields)), stmt_(std::move(stmt)), table_(table), plan_(std::move(plan))
{
}

void KeyedSource::setState(State state)
{
    state_ = state;
}

void KeyedSource::Park()
{
    active_->Reset();
    table_.LetGo();
    if (state_ != State::Done)
        setState(State::Parked);
}

bool KeyedSource::inRowIdOrder() const
{
    if (!(plan_.Descending ? descending_ : ascending_) || plan_.BeyondRowId.isEmpty())
        return false;
    if (inRowIdOrder_ < 0)
        inRowIdOrder_ = plan_.ReadsInRowIdOrder() ? 1 : 0;
    return inRowIdOrder_ > 0;
}

bool KeyedSource::passes(Pass& pass, qint64 rowId)
{
    // In rowid order a row is recognised by its rowid: rows another program put among those
    // passed were not there when they were read. In any other order the run must be the same.
    if (inRowIdOrder())
        return yieldedAny_ && (plan_.Descending ? rowId >= lowRowId_ : rowId <= lastRowId_);
    skipWritten(pass);
    if (pass.next == keys_.size())
        return false;
    if (keys_.at(pass.next) != rowId)
        startOver();
    ++pass.next;
    return true;
}

void KeyedSource::passEnded(Pass& pass)
{
    if (inRowIdOrder())
        return;
    skipWritten(pass);
    if (pass.next < keys_.size())
        startOver();
}

void KeyedSource::skipWritten(Pass& pass) const
{
    while (pass.next < keys_.size() && touched(keys_.at(pass.next)))
        ++pass.next;
}

void KeyedSource::startOver()
{
    active_->Reset();
    active_ = &stmt_;
    table_.LetGo();
    state_ = State::Reading;
    countTried_ = scanTried_ = false;
    keys_ = KeySet();
    gap_ = front_ = back_ = 0;
    fromEnd_ = KeySet();
    island_.reset();
    touched_.clear();
    vanished_.clear();
    lastRowId_ = lowRowId_ = 0;
    yieldedAny_ = false;
    ascending_ = descending_ = true;
    throw EResultChanged();
}

bool KeyedSource::touched(qint64 rowId) const
{
    return !touched_.empty() && touched_.count(rowId);
}

bool KeyedSource::takeKey(qint64 rowId)
{
    if (touched(rowId))
        return false;  // written by the grid: it already has its place
    if (yieldedAny_ && rowId <= lastRowId_)
        ascending_ = false;
    if (yieldedAny_ && rowId >= lowRowId_)
        descending_ = false;
    lastRowId_ = yieldedAny_ ? std::max(lastRowId_, rowId) : rowId;
    lowRowId_ = yieldedAny_ ? std::min(lowRowId_, rowId) : rowId;
    yieldedAny_ = true;
    keys_.push_back(rowId);
    return true;
}

void KeyedSource::noteWritten(qint64 rowId)
{
    // A row the statement gave that the grid now writes: a run again is no longer held to it.
    touched_.insert(rowId);
}

bool KeyedSource::resumePastRowId()
{
    // Rows that came in rowid order from a plain scan of the table: the rest are those past
    // the last rowid taken (two rows at least show the direction).
    if (!yieldedAny_ || !inRowIdOrder())
        return false;
    if (!after_) {
        try {
            after_ = Statement(plan_.Db, keysOnly_ ? plan_.BeyondRowIdKeys : plan_.BeyondRowId);
        } catch (const EDatabaseError&) {
            return false;  // a run again passes the rows taken by rowid
        }
    }
    after_.BindInt64(1, plan_.Descending ? lowRowId_ : lastRowId_);
    active_ = &after_;
    return true;
}

void KeyedSource::resume()
{
    setState(State::Reading);
    if (resumePastRowId())
        return;
    // The statement starts again from its first row: pass over what was taken before.
    active_ = &stmt_;
    const int last = rowIdColumn();
    for (Pass pass;;) {
        if (!stepOrPark(stmt_)) {
            passEnded(pass);
            setState(State::Done);
            return;
        }
        const qint64 rowId = stmt_.Int64(last);
        if (touched(rowId))
            continue;
        if (!passes(pass, rowId)) {
            setState(State::OnRow);
            return;
        }
    }
}

int KeyedSource::rowIdColumn() const
{
    return keysOnly_ ? 0 : int(fields_.size()) - 1;
}

bool KeyedSource::stepKeysOnly()
{
    // Stepping the result itself loads every value whole; a result whose first row holds long
    // values is stepped for its rowids alone, and its rows are read by rowid, the long values as
    // far as their previews go.
    const int last = int(fields_.size()) - 1;
    bool holdsLong = false;
    for (int i = 0; i < last && !holdsLong; ++i)
        holdsLong = stmt_.IsLong(i);
    if (!holdsLong || !table_.ReadsLongValuesInPart(stmt_))
        return false;
    Statement keys = plan_.PrepareKeyScan();
    // The same plan gives the same rows in the same order, within the same read of the file.
    if (!keys || !keys.Step() || keys.Int64(0) != stmt_.Int64(last))
        return false;
    stmt_.Reset();
    stmt_ = std::move(keys);
    after_ = Statement();
    keysOnly_ = true;
    return true;
}

bool KeyedSource::step(TRow* decoded)
{
    for (;;) {
        if (state_ == State::Done)
            return false;
        if (state_ == State::Parked)
            resume();
        if (state_ == State::Done)
            return false;
        Statement& stmt = *active_;
        if (state_ != State::OnRow && !stepOrPark(stmt)) {
            setState(State::Done);
            return false;
        }
        setState(State::Reading);
        if (!keysOnly_ && !yieldedAny_ && active_ == &stmt_)
            stepKeysOnly();
        const qint64 rowId = stmt.Int64(rowIdColumn());
        if (!takeKey(rowId))
            continue;
        if (decoded && keysOnly_)
            readRow(rowId, *decoded);
        else if (decoded)
            *decoded = stmt.Decode(int(fields_.size()), true);
        return true;
    }
}

qint64 KeyedSource::Count()
{
    if (state_ != State::Done && !endFromRowCount() && !endByRowIdScan())
        endByStepping();
    return keyCount();
}

bool KeyedSource::endFromRowCount()
{
    if (countTried_)
        return false;
    countTried_ = true;
    const bool down = plan_.Descending;
    if (!(down ? descending_ : ascending_) || !plan_.EveryRowInRowIdOrder())
        return false;
    // Every row of the table is in the result once: the rows past the last rowid taken form
    // the gap; rows another program put among those taken were not there when they were read.
    const qint64 total = table_.CountRows();
    const qint64 front = down ? lowRowId_ : lastRowId_;
    const qint64 through = yieldedAny_ ? table_.CountRowIdsThrough(front, down) : 0;
    // Rows the grid put past the last rowid taken already have their places.
    qint64 placed = 0;
    TRow row;
    for (qint64 id : touched_)
        if ((!yieldedAny_ || (down ? id < front : id > front)) && table_.Read(id, row, true))
            ++placed;
    active_->Reset();
    setState(State::Done);
    gap_ = std::max<qint64>(0, total - through - placed);
    constexpr qint64 Lowest = std::numeric_limits<qint64>::min(), Highest = std::numeric_limits<qint64>::max();
    front_ = yieldedAny_ ? front : (down ? Highest : Lowest);
    back_ = down ? Lowest : Highest;
    return true;
}

bool KeyedSource::endByRowIdScan()
{
    // Only rowids are needed to reach the end: the rows come by rowid when they are shown.
    if (scanTried_)
        return false;
    scanTried_ = true;
    Statement keys = plan_.PrepareKeyScan();
    if (!keys)
        return false;
    active_->Reset();
    active_ = &stmt_;
    setState(State::Reading);
    Pass pass;
    bool passing = yieldedAny_;
    for (;;) {
        bool more = false;
        try {
            more = keys.Step();
        } catch (const EDatabaseError&) {
            setState(State::Parked);  // what was taken so far stays; the statement goes on from there
            throw;
        }
        if (!more) {
            if (passing)
                passEnded(pass);
            break;
        }
        const qint64 rowId = keys.Int64(0);
        if (passing && !touched(rowId)) {
            if (passes(pass, rowId))
                continue;
            passing = false;
        }
        takeKey(rowId);
    }
    setState(State::Done);
    return true;
}

void KeyedSource::endByStepping()
{
    while (step(nullptr)) {
    }
}

qint64 KeyedSource::keyCount() const
{
    return keys_.size() + gap_ + (island_ ? island_->size() : 0) + fromEnd_.size();
}

qint64 KeyedSource::placeOf(qint64 gapIndex) const
{
    return keys_.size() + gapIndex + (island_ && gapIndex >= island_->before ? island_->size() : 0);
}

qint64 KeyedSource::gapIndexOf(qint64 index) const
{
    qint64 i = index - keys_.size();
    if (i < 0)
        return -1;
    if (island_ && i >= island_->before) {
        i -= island_->size();
        if (i < island_->before)
            return -1;  // on the island
    }
    return i < gap_ ? i : -1;
}

bool KeyedSource::denseGap() const
{
    // The sides' nearest rowids with as many numbers between them as the gap has rows: every
    // number between is a rowid.
    if (gap_ == 0 || !vanished_.empty() || island_)
        return false;
    const qint64 low = plan_.Descending ? back_ : front_, high = plan_.Descending ? front_ : back_;
    qint64 span = 0;
    if (__builtin_sub_overflow(high, low, &span) || span - 1 != gap_)
        return false;
    // A row the grid wrote there has its place elsewhere.
    return std::none_of(touched_.begin(), touched_.end(), [&](qint64 id) { return id > low && id < high; });
}

qint64 KeyedSource::keyAt(qint64 index)
{
    if (index < keys_.size())
        return keys_.at(index);
    const qint64 gapIndex = gapIndexOf(index);
    if (gapIndex >= 0 && denseGap())
        return plan_.Descending ? front_ - 1 - gapIndex : front_ + 1 + gapIndex;
    return keyAtFilled(index, true);
}

void KeyedSource::materialize(qint64 index, bool mayStartOver)
{
    if (const qint64 gapIndex = gapIndexOf(index); gapIndex >= 0)
        fillGap(gapIndex, mayStartOver);
}

qint64 KeyedSource::keyAtFilled(qint64 index, bool mayStartOver)
{
    materialize(index, mayStartOver);
    if (index < keys_.size())
        return keys_.at(index);
    if (island_) {
        const qint64 onIsland = index - keys_.size() - island_->before;
        if (onIsland >= 0 && onIsland < island_->size())
            return island_->at(onIsland);
    }
    return fromEnd_.at(keyCount() - 1 - index);
}

namespace {
// Rows read for a screen beyond the one asked for, for the next screen.
constexpr qint64 Spare = 256;
}  // namespace

void KeyedSource::fillGap(qint64 gapIndex, bool mayStartOver)
{
    // The part of the gap the place is in: before the island, after it, or all of it.
    const bool beforeIsland = island_ && gapIndex < island_->before;
    const qint64 first = island_ && !beforeIsland ? island_->before : 0;
    const qint64 rows = beforeIsland ? island_->before : gap_ - first;
    const qint64 local = gapIndex - first;
    // From the nearer side, with some rows to spare for the next screen.
    const bool backwards = local >= rows / 2;
    const qint64 wanted = std::min(rows, (backwards ? rows - local : local + 1) + Spare);
    if (denseGap()) {
        // The places keep the rowids they were shown with, whatever another program did since.
        const bool down = backwards != plan_.Descending;
        qint64& side = backwards ? back_ : front_;
        for (qint64 i = 0; i < wanted; ++i)
            (backwards ? fromEnd_ : keys_).push_back(side += down ? -1 : 1);
        gap_ -= wanted;
        return;
    }
    if (!island_ && makeIsland(gapIndex))
        return;
    fillPart(beforeIsland, backwards, wanted, mayStartOver);
}

bool KeyedSource::makeIsland(qint64 gapIndex)
{
    // Far from both sides, the rows around the place are found by their place among the rows
    // counted there, the engine passing the rows before them, not by every rowid between.
    constexpr qint64 Far = 16 * Spare;
    if (gapIndex < Far || gap_ - gapIndex <= Far)
        return false;
    // The grid's own rows have their places elsewhere, but the engine would count them.
    const qint64 low = std::min(front_, back_), high = std::max(front_, back_);
    if (std::any_of(touched_.begin(), touched_.end(), [&](qint64 id) { return id > low && id < high; }))
        return false;
    const qint64 start = gapIndex - Spare;
    const std::vector<qint64> ids = table_.RowIdsAt(front_, back_, plan_.Descending, start, 2 * Spare);
    if (qint64(ids.size()) <= gapIndex - start)
        return false;  // fewer rows than counted there: reached by passing those before
    Island island;
    island.before = start;
    for (qint64 id : ids)
        island.up.push_back(id);
    island.low = ids.front();
    island.high = ids.back();
    gap_ -= qint64(ids.size());
    island_ = std::move(island);
    return true;
}

void KeyedSource::fillPart(bool beforeIsland, bool backwards, qint64 wanted, bool mayStartOver)
{
    // The part lies between the rows known before it and after it: the start or the island's
    // end, and the island's start or the end. The result goes down the rowids when it is sorted
    // so, and the rows come from the side filled, towards the other.
    const bool afterIsland = island_ && !beforeIsland;
    KeySet& into = backwards ? (beforeIsland ? island_->down : fromEnd_) : (afterIsland ? island_->up : keys_);
    qint64& side = backwards ? (beforeIsland ? island_->low : back_) : (afterIsland ? island_->high : front_);
    const qint64 other = backwards ? (afterIsland ? island_->high : front_) : (beforeIsland ? island_->low : back_);
    const bool down = backwards != plan_.Descending;  // through the rowids
    const auto partRows = [&] { return beforeIsland ? island_->before : gap_ - (island_ ? island_->before : 0); };
    const auto takeOne = [&](qint64 id) {
        into.push_back(id);
        --gap_;
        if (beforeIsland)
            --island_->before;
    };
    // Closing the part, one row more is asked for: a row there that is not the other side's was
    // put between the counted ones by another program, and no place is left for it.
    const bool closes = wanted == partRows();
    qint64 found = 0;
    qint64 from = side;
    bool beyondCount = false;
    for (bool more = true; more && found < wanted;) {
        const qint64 asked = wanted - found + (closes ? 1 : 0);
        const std::vector<qint64> ids = table_.RowIds(from, down, asked);
        more = qint64(ids.size()) == asked;  // else no more rows on this side
        for (qint64 id : ids) {
            if (down ? id <= other : id >= other) {
                more = false;  // the other side's rows: the part is closed
                break;
            }
            if (found == wanted) {
                beyondCount = !touched(id);
                more = false;
                break;
            }
            from = id;
            if (touched(id))
                continue;  // written by the grid: it already has its place
            takeOne(id);
            ++found;
        }
    }
    side = from;
    if (beyondCount && mayStartOver)
        startOver();
    // Fewer rows than counted: another program deleted some. Their places stay, empty and
    // without a rowid (every 64-bit number is a rowid a table may hold).
    for (; found < wanted; ++found) {
        const qint64 first = afterIsland ? island_->before : 0;
        vanished_.insert(placeOf(backwards ? first + partRows() - 1 : first));
        takeOne(0);
    }
    joinIfClosed();
}

void KeyedSource::joinIfClosed()
{
    // An island that meets a side becomes part of it.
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

void KeyedSource::joinIsland()
{
    // The grid's changes move places: the rows before the island are placed, and it joins them.
    if (island_)
        fillPart(true, false, island_->before, false);
}

std::vector<TRow> KeyedSource::ReadBlock(qint64 start, qint64 count)
{
    const qint64 end = start + count;
    // Read on until the block's rows have rowids, decoding those that arrive now.
    std::vector<TRow> fresh;
    qint64 freshStart = -1;
    const bool stepping = state_ != State::Done && keys_.size() < end;
    if (stepping)
        fresh.reserve(size_t(std::min<qint64>(end - std::max<qint64>(start, keys_.size()), 4096)));
    while (state_ != State::Done && keys_.size() < end) {
        const qint64 pos = keys_.size();
        TRow row;
        if (!step(pos >= start ? &row : nullptr))
            break;
        if (pos >= start) {
            if (freshStart < 0)
                freshStart = pos;
            fresh.push_back(std::move(row));
        }
    }
    const qint64 stop = std::min<qint64>(end, state_ == State::Done ? keyCount() : keys_.size());
    if (start >= stop)
        return {};
    if (freshStart == start && qint64(fresh.size()) == stop - start)
        return fresh;
    // Rows passed before are left empty here and read when they are asked for.
    std::vector<TRow> rows(size_t(stop - start));
    if (freshStart >= 0)
        std::move(fresh.begin(), fresh.end(), rows.begin() + (freshStart - start));
    return rows;
}

bool KeyedSource::ReadOn(const std::function<bool()>& stop)
{
    if (state_ == State::Parked)
        return false;  // let go of: only a read that was asked for runs it again
    table_.LetGo();  // the statement keeps the read while it reads on, and lets go at its end
    while (state_ != State::Done && !stop())
        step(nullptr);
    return state_ != State::Done;
}

void KeyedSource::FillRow(qint64 index, TRow& row)
{
    const qint64 rowId = keyAt(index);
    if (vanished_.count(index))
        row = TRow(qsizetype(fields_.size()));  // counted, but gone before it was met
    else
        readRow(rowId, row);
}

void KeyedSource::readRow(qint64 rowId, TRow& row)
{
    if (!table_.Read(rowId, row, true)) {
        // Gone from the table behind our back: its place stays, empty.
        row = TRow(qsizetype(fields_.size()));
        row.back() = qlonglong(rowId);
    }
}

namespace {
// Whether a whole value is the one a preview was made of, as far as the preview tells.
bool showsAs(const TCellPreview& preview, const QVariant& whole)
{
    if (preview.Blob)
        return whole.typeId() == QMetaType::QByteArray && whole.toByteArray().size() > PreviewBytes;
    if (whole.typeId() != QMetaType::QString)
        return false;
    const QString text = whole.toString();
    return text.size() > preview.Head.size() && text.startsWith(preview.Head);
}
}  // namespace

TRow KeyedSource::WholeRow(qint64, const TRow& shown)
{
    TRow whole;
    if (!shown.back().isValid() || !table_.Read(shown.back().toLongLong(), whole, false))
        throw EDatabaseError(QStringLiteral("The row is no longer in the table"));
    // Only the row the grid shows may be edited or written: the parts it shows must still be
    // the same.
    for (size_t i = 0; i < shown.size(); ++i) {
        const QVariant& now = whole[i];
        const bool same = IsPreview(shown[i]) ? showsAs(shown[i].value<TCellPreview>(), now)
                                              : shown[i].typeId() == now.typeId() && shown[i] == now;
        if (!same)
            throw EDatabaseError(QStringLiteral("The row was changed by another program"));
    }
    return whole;
}

void KeyedSource::shiftVanished(qint64 from, qint64 by)
{
    if (vanished_.empty())
        return;
    std::set<qint64> shifted;
    for (qint64 index : vanished_)
        shifted.insert(index < from ? index : index + by);
    vanished_ = std::move(shifted);
}

void KeyedSource::ReplaceRow(qint64 index, qint64 rowId)
{
    joinIsland();
    const qint64 before = keyAtFilled(index, false);
    if (!vanished_.erase(index))
        noteWritten(before);
    if (index < keys_.size())
        keys_.set(index, rowId);
    else
        fromEnd_.set(keyCount() - 1 - index, rowId);
    touched_.insert(rowId);
}

void KeyedSource::InsertRow(qint64 index, qint64 rowId)
{
    joinIsland();
    if (index < keyCount())
        materialize(index, false);  // the row it goes before has its rowid, and its place
    if (index <= keys_.size())
        keys_.insert(index, rowId);
    else
        fromEnd_.insert(keyCount() - index, rowId);
    shiftVanished(index, 1);
    touched_.insert(rowId);
}

void KeyedSource::RemoveRow(qint64 index)
{
    joinIsland();
    const qint64 rowId = keyAtFilled(index, false);
    if (!vanished_.count(index))
        noteWritten(rowId);
    if (index < keys_.size())
        keys_.erase(index);
    else
        fromEnd_.erase(keyCount() - 1 - index);
    vanished_.erase(index);
    shiftVanished(index + 1, -1);
}
