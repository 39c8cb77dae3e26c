#pragma once
// The places of a live result's rows by rowid (KeyRuns): the rowids taken from the run; once
// the end came from the table's row count, a gap of rows counted whose rowids are found when
// asked for, then the rows read back from the end. A gap place's rowid follows from the place
// where the rowids between its sides are consecutive; otherwise rows are placed from the nearer
// side, or, far from both, as an island around the place that joins a side when it meets it.
//
// No engine here: the rowids to place come from the caller, asked for as a Fill says.
#include "db/KeyRuns.h"
#include "db/KeySet.h"
#include <optional>
#include <vector>

class RowOrder {
public:
    // descending: the result goes down the rowids.
    explicit RowOrder(bool descending) : descending_(descending) {}

    // Taking the run's rows, in result order: false for a row the grid wrote, which has its
    // place already.
    bool Take(qint64 rowId);
    qint64 FromStart() const { return runs_.Runs().front().size(); }  // places known from the first on
    qint64 StartAt(qint64 index) const { return runs_.Runs().front().at(index); }
    bool TakenAny() const { return takenAny_; }
    // Whether the rowids taken so far came in the result's rowid direction, and the last of them.
    bool TakenInRowIdOrder() const { return descending_ ? fallingSoFar_ : risingSoFar_; }
    qint64 LastTaken() const { return descending_ ? lowest_ : highest_; }

    // Rows the grid wrote: a run again may yield them elsewhere, or not at all.
    void NoteWritten(qint64 rowId) { runs_.NoteWritten(rowId); }
    bool Touched(qint64 rowId) const { return runs_.Written(rowId); }
    const QSet<qint64>& Written() const { return runs_.AllWritten(); }

    // The end, from the table's row count: rows places past those taken, their rowids beyond
    // the last taken.
    void EndWithGap(qint64 rows);
    qint64 Count() const { return runs_.Places(); }

    // The rowid at a place, if known (or following from the place); nullopt in a gap.
    std::optional<qint64> RowIdAt(qint64 index) const;
    // Whether the place is that of a counted row gone before it was placed.
    bool Vanished(qint64 index) const { return runs_.Vanished(index); }
    // The gap index of a place in the gap (nullopt when its rowid is kept).
    std::optional<qint64> GapIndexOf(qint64 index) const;

    // Places the gap's rows around gapIndex when their rowids follow from their places; false
    // if they do not.
    bool FillDense(qint64 gapIndex);
    // Far from both sides, the rows around a place are found by their place among the rows
    // counted: ask for Limit rowids past From in the result's direction after passing Offset
    // of them, then MakeIsland with them (those at the other side or beyond are left out).
    struct IslandAsk {
        qint64 From = 0, Offset = 0, Limit = 0;
    };
    std::optional<IslandAsk> IslandFor(qint64 gapIndex) const;
    // False if fewer rows came than reach the place: it is then placed from a side.
    bool MakeIsland(qint64 gapIndex, const IslandAsk& ask, std::vector<qint64> rowIds);
    bool HasIsland() const { return runs_.Runs().size() > 2; }

    // Rows to place from one side of a part of the gap (before the island, after it, or the
    // whole gap) towards its other side: the rowids past From up to Other, Down the rowids or
    // up, Wanted of them; Closes when those are all of the part's places, so that a row found
    // beyond them was put among the counted ones by another program.
    struct Fill {
        bool BeforeIsland = false;
        bool Backwards = false;  // from the part's end
        bool Down = false;
        qint64 From = 0;
        qint64 Other = 0;
        qint64 Wanted = 0;
        bool Closes = false;
    };
    // Placing the gap's row at gapIndex, with some rows to spare for the next screen.
    Fill FillFor(qint64 gapIndex) const;
    // Placing every row before the island, so that it joins the rows from the start.
    Fill JoinIsland() const;
    // The rowids found for fill, in order, and the last rowid passed; fewer than wanted leave
    // vanished places. One more than wanted (a closing fill asks for it) is not placed: then
    // true, another program put a row among those counted.
    bool Place(const Fill& fill, const std::vector<qint64>& found, qint64 reached);

    // The grid's changes; the place and its neighbours must have their rowids (no gap there, no
    // island).
    void Replace(qint64 index, qint64 rowId);
    void Insert(qint64 index, qint64 rowId);
    void Remove(qint64 index);

    static constexpr qint64 Spare = 256;  // rows placed beyond the one asked for

private:
    // The runs: the rows from the start on, then (once the end came from the count) an island
    // placed by its place in the gap, and the rows from the end back.
    using Runs = KeyRuns<KeySet>;
    bool denseGap() const;
    qint64 front() const { return *runs_.Runs().front().high; }  // the gap's sides
    qint64 back() const { return *runs_.Runs().back().low; }
    // The run whose gap a fill reads.
    size_t runOf(const Fill& fill) const { return fill.BeforeIsland ? 1 : runs_.Runs().size() - 1; }

    bool descending_;
    bool takenAny_ = false;
    bool risingSoFar_ = true;
    bool fallingSoFar_ = true;
    qint64 highest_ = 0;
    qint64 lowest_ = 0;
    Runs runs_;
};
