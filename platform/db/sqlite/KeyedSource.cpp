#include "db/sqlite/KeyedSource.h"
#include "db/LiveRows.h"
#include <algorithm>

KeyedSource::KeyedSource(Statement&& stmt, std::vector<TField> fields, KeyedTable& table, LivePlan plan)
    : EditableSource(std::move(fields)), stmt_(std::move(stmt)), table_(table), plan_(std::move(plan)), order_(plan_.Descending)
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
    if (!order_.TakenInRowIdOrder() || plan_.BeyondRowId.isEmpty())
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
        return order_.TakenAny() && (plan_.Descending ? rowId >= order_.LastTaken() : rowId <= order_.LastTaken());
    skipWritten(pass);
    if (pass.next == order_.FromStart())
        return false;
    if (order_.StartAt(pass.next) != rowId)
        startOver();
    ++pass.next;
    return true;
}

void KeyedSource::passEnded(Pass& pass)
{
    if (inRowIdOrder())
        return;
    skipWritten(pass);
    if (pass.next < order_.FromStart())
        startOver();
}

void KeyedSource::skipWritten(Pass& pass) const
{
    while (pass.next < order_.FromStart() && order_.Touched(order_.StartAt(pass.next)))
        ++pass.next;
}

void KeyedSource::startOver()
{
    active_->Reset();
    active_ = &stmt_;
    table_.LetGo();
    state_ = State::Reading;
    countTried_ = scanTried_ = false;
    order_ = RowOrder(plan_.Descending);
    throw EResultChanged();
}

bool KeyedSource::resumePastRowId()
{
    // Rows that came in rowid order from a plain scan of the table: the rest are those past
    // the last rowid taken (two rows at least show the direction).
    if (!order_.TakenAny() || !inRowIdOrder())
        return false;
    if (!after_) {
        try {
            after_ = Statement(plan_.Db, keysOnly_ ? plan_.BeyondRowIdKeys : plan_.BeyondRowId);
        } catch (const EDatabaseError&) {
            return false;  // a run again passes the rows taken by rowid
        }
    }
    after_.BindInt64(1, order_.LastTaken());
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
        if (order_.Touched(rowId))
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
        if (!keysOnly_ && !order_.TakenAny() && active_ == &stmt_)
            stepKeysOnly();
        const qint64 rowId = stmt.Int64(rowIdColumn());
        if (!order_.Take(rowId))
            continue;  // written by the grid: it already has its place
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
    return order_.Count();
}

bool KeyedSource::endFromRowCount()
{
    if (countTried_)
        return false;
    countTried_ = true;
    const bool down = plan_.Descending;
    if (!order_.TakenInRowIdOrder() || !plan_.EveryRowInRowIdOrder())
        return false;
    // Every row of the table is in the result once: the rows past the last rowid taken form
    // the gap; rows another program put among those taken were not there when they were read.
    const qint64 total = table_.CountRows();
    const bool taken = order_.TakenAny();
    const qint64 front = order_.LastTaken();
    const qint64 through = taken ? table_.CountRowIdsThrough(front, down) : 0;
    // Rows the grid put past the last rowid taken already have their places.
    qint64 placed = 0;
    TRow row;
    for (qint64 id : order_.Written())
        if ((!taken || (down ? id < front : id > front)) && table_.Read(id, row, true))
            ++placed;
    active_->Reset();
    setState(State::Done);
    order_.EndWithGap(total - through - placed);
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
    bool passing = order_.TakenAny();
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
        if (passing && !order_.Touched(rowId)) {
            if (passes(pass, rowId))
                continue;
            passing = false;
        }
        order_.Take(rowId);
    }
    setState(State::Done);
    return true;
}

void KeyedSource::endByStepping()
{
    while (step(nullptr)) {
    }
}

qint64 KeyedSource::keyAt(qint64 index)
{
    if (const std::optional<qint64> rowId = order_.RowIdAt(index))
        return *rowId;
    return keyAtFilled(index, true);
}

qint64 KeyedSource::keyAtFilled(qint64 index, bool mayStartOver)
{
    if (const std::optional<qint64> gapIndex = order_.GapIndexOf(index))
        fillGap(*gapIndex, mayStartOver);
    return *order_.RowIdAt(index);
}

void KeyedSource::fillGap(qint64 gapIndex, bool mayStartOver)
{
    if (order_.FillDense(gapIndex))
        return;
    // The grid's changes move places: they need the rows placed from a side, not an island.
    const std::optional<RowOrder::IslandAsk> ask = mayStartOver ? order_.IslandFor(gapIndex) : std::nullopt;
    if (ask) {
        if (order_.MakeIsland(gapIndex, *ask, table_.RowIds(ask->From, plan_.Descending, ask->Limit, ask->Offset)))
            return;
    }
    fill(order_.FillFor(gapIndex), mayStartOver);
}

void KeyedSource::fill(const RowOrder::Fill& fill, bool mayStartOver)
{
    std::vector<qint64> found;
    qint64 from = fill.From;
    const auto wanted = [&] { return fill.Wanted - qint64(found.size()); };
    for (bool more = true; more && wanted() > 0;) {
        const qint64 asked = wanted() + (fill.Closes ? 1 : 0);
        const std::vector<qint64> ids = table_.RowIds(from, fill.Down, asked);
        more = qint64(ids.size()) == asked;  // else no more rows on this side
        for (qint64 id : ids) {
            if (fill.Down ? id <= fill.Other : id >= fill.Other) {
                more = false;  // the other side's rows: the part is closed
                break;
            }
            if (wanted() == 0) {
                if (!order_.Touched(id))
                    found.push_back(id);  // one more than counted
                more = false;
                break;
            }
            from = id;
            if (!order_.Touched(id))  // a row written by the grid already has its place
                found.push_back(id);
        }
    }
    if (order_.Place(fill, found, from) && mayStartOver)
        startOver();
}

void KeyedSource::joinIsland()
{
    // The grid's changes move places: the rows before the island are placed, and it joins them.
    if (order_.HasIsland())
        fill(order_.JoinIsland(), false);
}

std::vector<TRow> KeyedSource::ReadBlock(qint64 start, qint64 count)
{
    const qint64 end = start + count;
    // Read on until the block's rows have rowids, decoding those that arrive now.
    std::vector<TRow> fresh;
    qint64 freshStart = -1;
    const bool stepping = state_ != State::Done && order_.FromStart() < end;
    if (stepping)
        fresh.reserve(size_t(std::min<qint64>(end - std::max<qint64>(start, order_.FromStart()), 4096)));
    while (state_ != State::Done && order_.FromStart() < end) {
        const qint64 pos = order_.FromStart();
        TRow row;
        if (!step(pos >= start ? &row : nullptr))
            break;
        if (pos >= start) {
            if (freshStart < 0)
                freshStart = pos;
            fresh.push_back(std::move(row));
        }
    }
    const qint64 stop = std::min<qint64>(end, state_ == State::Done ? order_.Count() : order_.FromStart());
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
    if (order_.Vanished(index))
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


TRow KeyedSource::WholeRow(qint64, const TRow& shown)
{
    TRow whole;
    if (!shown.back().isValid() || !table_.Read(shown.back().toLongLong(), whole, false))
        throw RowGone();
    RequireShownRow(shown, whole);
    return whole;
}

void KeyedSource::ReplaceRow(qint64 index, const TRow& row)
{
    joinIsland();
    keyAtFilled(index, false);
    order_.Replace(index, row.back().toLongLong());
}

void KeyedSource::InsertRow(qint64 index, const TRow& row)
{
    joinIsland();
    if (index < order_.Count())
        keyAtFilled(index, false);  // the row it goes before has its rowid, and its place
    order_.Insert(index, row.back().toLongLong());
}

void KeyedSource::RemoveRow(qint64 index)
{
    joinIsland();
    keyAtFilled(index, false);
    order_.Remove(index);
}
