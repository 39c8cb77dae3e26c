#pragma once
// The rows of a sorting query in an order its sort allows, each with the number of the run of
// rows the sort holds tied, as the engine itself tells them: however its terms name columns and
// whatever collations they sort by.
#include "check/RowDigest.h"
#include <memory>
#include <vector>

// ascending and descending are the query with its sort's ties broken by every column, exactly,
// in ascending and in descending order. Within a run of tied rows the two give its rows in
// reverse order, and no earlier: a run ends where both have given the same rows so far. So
// rows tied on every term are told only by the engine's own sort, which compares as the query
// does.
//
// The stream gives ascending's rows with one column more, the run's number (0, 1, …). The
// descending rows are read once, alongside the first read of ascending, and where each run
// ends is kept, a bit a row, for reading the rows again.
class TiedRuns : public CheckedRows {
public:
    TiedRuns(std::unique_ptr<CheckedRows> ascending, std::unique_ptr<CheckedRows> descending);
    QStringList Columns() const override;
    void Rewind() override;
    bool Next(TRow& row) override;
    bool NextValues(std::vector<CheckedValue>& values) override;
    void Current(TRow& row) override;

private:
    std::unique_ptr<CheckedRows> ascending_;
    std::unique_ptr<CheckedRows> descending_;
    int columns_;
    RowDigest::RowHasher ascendingHash_;
    RowDigest::RowHasher descendingHash_;
    std::vector<CheckedValue> descendingRow_;
    quint64 ascendingSum_ = 0;  // of the rows read so far, on each side
    quint64 descendingSum_ = 0;
    bool descendingEnded_ = false;
    std::vector<bool> endsRun_;  // for each row learnt so far, whether its run ends with it
    qsizetype row_ = 0;          // the rows given since the last rewind
    qint64 run_ = 0;             // the current row's run
    std::vector<CheckedValue> values_;  // for Next
};
