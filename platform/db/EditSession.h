#pragma once
// The row a dataset is editing or inserting: the edit buffer, the fields typed into, the row as
// it was read, and, for a new row, where it stands among the result's rows (the rows after it
// move down one place while it is there).
#include "db/DB.h"
#include "db/ResultCursor.h"
#include "db/LiveRows.h"

class EditSession {
public:
    using Row = ResultCursor::Row;

    TDataSetState State() const { return state_; }
    bool Editing() const { return state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert; }
    bool Inserting() const { return state_ == TDataSetState::dsInsert; }
    // Whether anything was typed since editing began.
    bool Modified() const { return modified_; }
    // A new row nobody has typed into: it is dropped, never written, when it is left.
    bool UntouchedNewRow() const { return Inserting() && !modified_; }

    // Editing an existing row, as read (its rowid last).
    void BeginEdit(const Row& row);
    // A new, empty row of fields fields at result place position.
    void BeginInsert(qint64 position, size_t fields);
    // Back to browsing; the buffer is dropped.
    void End();

    // Stores typed text for field (an invalid value for an emptied field).
    void Assign(int field, const QVariant& value);
    const Row& Buffer() const { return buffer_; }
    const Row& Original() const { return original_; }
    qint64 InsertPosition() const { return insertPos_; }

    // Which row of the result the dataset's row index stands for while a new row is in it:
    // -1 for the new row itself.
    qint64 ResultIndex(qint64 datasetIndex) const;
    // The number of rows the dataset shows for a result of count rows.
    qint64 DatasetCount(qint64 count) const { return count >= 0 && Inserting() ? count + 1 : count; }
    // The typed values converted for their fields, in field order.
    LiveRows::Changes Changes(const std::vector<TField>& fields) const;

private:
    TDataSetState state_ = TDataSetState::dsBrowse;
    Row buffer_;
    Row original_;
    std::vector<bool> assigned_;
    bool modified_ = false;
    qint64 insertPos_ = -1;
};
