#include "check/TiedRuns.h"

TiedRuns::TiedRuns(std::unique_ptr<CheckedRows> ascending, std::unique_ptr<CheckedRows> descending)
    : ascending_(std::move(ascending)),
      descending_(std::move(descending)),
      columns_(int(ascending_->Columns().size())),
      ascendingHash_(columns_),
      descendingHash_(columns_)
{
}

QStringList TiedRuns::Columns() const
{
    return ascending_->Columns() << QStringLiteral("quervo_run");
}

void TiedRuns::Rewind()
{
    // Where runs end stays learnt; the descending rows go on from where they stopped.
    ascending_->Rewind();
    row_ = 0;
    run_ = 0;
}

bool TiedRuns::NextValues(std::vector<CheckedValue>& values)
{
    if (!ascending_->NextValues(values))
        return false;
    if (row_ > 0 && endsRun_[row_ - 1])
        ++run_;
    if (row_ == qsizetype(endsRun_.size())) {
        // A row not seen before: both sides so far hold the same rows only at a run's end. Past
        // the descending rows' end (only a statement that gives other rows each time it runs)
        // the rest is one run.
        ascendingHash_.Hash(values);
        ascendingSum_ += ascendingHash_.Fine();
        if (!descendingEnded_ && descending_->NextValues(descendingRow_)) {
            descendingHash_.Hash(descendingRow_);
            descendingSum_ += descendingHash_.Fine();
        } else {
            descendingEnded_ = true;
        }
        endsRun_.push_back(!descendingEnded_ && ascendingSum_ == descendingSum_);
    }
    ++row_;
    values.resize(columns_ + 1);
    values[columns_] = {CheckedValue::Kind::Integer, run_};
    return true;
}

bool TiedRuns::Next(TRow& row)
{
    if (!NextValues(values_))
        return false;
    Current(row);
    return true;
}

void TiedRuns::Current(TRow& row)
{
    ascending_->Current(row);
    row.resize(columns_);
    row.append(QVariant(qlonglong(run_)));
}
