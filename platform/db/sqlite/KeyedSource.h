#pragma once
// The rows of a keyed (live) result, whose last column is each row's rowid. The rowids are
// kept in result order; rows already passed are read again by rowid, one at a time as they are
// asked for, so the rows keep their places while the grid changes, inserts and deletes them.
//
// Let go of, the statement goes on from the last rowid taken where the engine reads the result
// in rowid order (either way); otherwise it runs again, and goes on only if that run yields the
// rowids taken, in their order (rows the grid wrote aside): else the result starts over as the
// new run (EResultChanged).
//
// Stepping the statement loads each value whole. When the first row of a run holds a long
// value, the run goes on through a statement that yields the rowids alone, the same way, and
// every row is read by rowid, its long values only as far as their previews go.
//
// The end is reached by the cheapest of three ways, each tried once: from the table's row
// count (every row of a table in rowid order, either way; the rows between those read from the
// start and those read from the end are placed when they are asked for, RowOrder), by a
// statement that yields only the rowids, or by stepping the statement itself.
#include "db/sqlite/LiveResult.h"
#include "db/RowOrder.h"
#include "db/RowSource.h"
#include "db/sqlite/Statement.h"

// What a keyed result needs of its table.
class KeyedTable {
public:
    // The row with this rowid as the table holds it now; false if it is gone. With previews,
    // long values come as TCellPreview.
    virtual bool Read(qint64 rowId, TRow& row, bool previews) = 0;
    virtual qint64 CountRows() = 0;
    // The number of rows with a rowid up to this one, or from it on when downwards.
    virtual qint64 CountRowIdsThrough(qint64 rowId, bool downwards) = 0;
    // Up to limit of the table's rowids after from in rowid order, or before it backwards,
    // after passing offset of them.
    virtual std::vector<qint64> RowIds(qint64 from, bool backwards, qint64 limit, qint64 offset = 0) = 0;
    // Ends the one read that rows read together share.
    virtual void LetGo() = 0;
    // row stands on a row of the result (its fields, the rowid last): whether the long values
    // it holds can be read by rowid as far as their previews go; if so, they are read so from
    // now on.
    virtual bool ReadsLongValuesInPart(const Statement& row) = 0;

protected:
    ~KeyedTable() = default;
};

class KeyedSource : public EditableSource {
public:
    // Takes over a prepared statement that yields these fields, the rowid last.
    KeyedSource(Statement&& stmt, std::vector<TField> fields, KeyedTable& table, LivePlan plan);

    std::vector<TRow> ReadBlock(qint64 start, qint64 count) override;
    void FillRow(qint64 index, TRow& row) override;
    TRow WholeRow(qint64 index, const TRow& shown) override;
    qint64 KnownCount() const override { return state_ == State::Done ? order_.Count() : -1; }
    qint64 Count() override;
    void Park() override;
    bool RunsAgainAfterPark() const override { return !inRowIdOrder(); }
    bool ReadOn(const std::function<bool()>& stop) override;
    const void* ReadsThrough() const override { return stmt_.Connection(); }

    // The grid's own changes, each row given with its rowid last.
    void ReplaceRow(qint64 index, const TRow& row) override;
    void InsertRow(qint64 index, const TRow& row) override;
    void RemoveRow(qint64 index) override;

private:
    // Where the statement stands.
    enum class State {
        Reading,  // stepping on from the rows taken
        OnRow,    // on a row not taken yet (found while resuming)
        Parked,   // let go of: the next step runs it again and passes what was taken
        Done,     // it has yielded its last row; the end is known
    };
    void setState(State state);

    bool step(TRow* decoded);
    // On the first row of a run: whether the run goes on yielding rowids alone from now on.
    bool stepKeysOnly();
    int rowIdColumn() const;  // where the statements stepped yield the rowid
    // The row by rowid, with previews; a row gone from the table shows empty in its place.
    void readRow(qint64 rowId, TRow& row);
    void resume();
    bool resumePastRowId();
    // Whether the engine reads the rows in rowid order, as the statement's text asks for, and
    // the rowids taken so far came so: the rows past the last of them are the rest.
    bool inRowIdOrder() const;
    // Passing the rows taken before in a run again, from the first row on.
    struct Pass {
        qint64 next = 0;  // the place of the next row taken that the run must yield
    };
    // Whether the run's row was taken before; false for the first row not taken yet. Throws
    // EResultChanged, the result started over, if the run yields another row than was taken.
    bool passes(Pass& pass, qint64 rowId);
    // Passes the rows taken that the grid has written since: a run again may yield them
    // elsewhere, or not at all.
    void skipWritten(Pass& pass) const;
    // The run ended while passing: throws EResultChanged unless every row taken came again.
    void passEnded(Pass& pass);
    // Drops every row taken, so that the next read starts the new run; throws EResultChanged.
    [[noreturn]] void startOver();
    // The ways to the end.
    bool endFromRowCount();
    bool endByRowIdScan();
    void endByStepping();
    // The rowid at index, its rows placed first if it is in the gap.
    qint64 keyAt(qint64 index);
    // The same with the rowid kept at its place, as the grid's changes need. Unless
    // mayStartOver, a row another program put among rows counted is left without a place rather
    // than the result starting over (EResultChanged).
    qint64 keyAtFilled(qint64 index, bool mayStartOver);
    void fillGap(qint64 gapIndex, bool mayStartOver);
    // Finds the rowids a fill asks for, passing the rows the grid wrote.
    void fill(const RowOrder::Fill& fill, bool mayStartOver);
    void joinIsland();

    Statement stmt_;
    Statement after_;            // the rows past a rowid, for a result in rowid order
    Statement* active_ = &stmt_;  // the one being stepped
    bool keysOnly_ = false;       // they yield rowids alone, the rows read by rowid
    mutable int inRowIdOrder_ = -1;  // whether the engine reads in rowid order; -1 not known yet
    KeyedTable& table_;
    LivePlan plan_;
    State state_ = State::Reading;
    bool countTried_ = false;
    bool scanTried_ = false;

    RowOrder order_;  // the rows' places and rowids
};
