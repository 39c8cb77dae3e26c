/*
 * Holds the row being edited apart from the result. BeginEdit or BeginInsert fills the buffer and
 * Assign marks each field typed into. Changes converts just the marked fields to typed values, and
 * End empties everything.
 */
#include "db/EditSession.h"
#include <stdexcept>

void EditSession::BeginEdit(const Row& row)
{
    buffer_ = row;
    original_ = row;
    assigned_.assign(row.size(), false);
    modified_ = false;
    insertPos_ = -1;
    state_ = TDataSetState::dsEdit;
}

void EditSession::BeginInsert(qint64 position, size_t fields)
{
    buffer_ = Row(qsizetype(fields));
    original_.clear();
    assigned_.assign(fields, false);
    modified_ = false;
    insertPos_ = position;
    state_ = TDataSetState::dsInsert;
}

void EditSession::End()
{
    state_ = TDataSetState::dsBrowse;
    buffer_.clear();
    original_.clear();
    assigned_.clear();
    modified_ = false;
    insertPos_ = -1;
}

void EditSession::Assign(int field, const QVariant& value)
{
    if (field < 0 || field >= buffer_.size())
        throw std::out_of_range("no such field");
    buffer_[field] = value;
    assigned_[field] = true;
    modified_ = true;
}

qint64 EditSession::ResultIndex(qint64 datasetIndex) const
{
    if (!Inserting() || datasetIndex < insertPos_)
        return datasetIndex;
    // With a new row at place 2, dataset row 2 is the buffer (-1) and dataset row 3 is result row
    // 2.
    return datasetIndex == insertPos_ ? -1 : datasetIndex - 1;
}

LiveRows::Changes EditSession::Changes(const std::vector<TField>& fields) const
{
    LiveRows::Changes changes;
    // original_ is empty during an insert, so it may be indexed only in dsEdit.
    for (size_t i = 0; i < assigned_.size(); ++i)
        if (assigned_[i])
            changes.emplace_back(int(i), FieldValueFromText(fields.at(i), buffer_[i].toString(),
                                                            state_ == TDataSetState::dsEdit ? original_[i] : QVariant()));
    return changes;
}
