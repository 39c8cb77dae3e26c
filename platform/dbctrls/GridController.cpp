/*
 * Turns keys and typed characters into dataset moves, edits, inserts and deletes, and tracks the
 * current column as it goes. HandleKey and TypeChar make their dataset changes inside Guarded, so
 * an Exception ends in the error box and not in their caller. column_ is kept in model order, so
 * moving between columns goes through visual order and back. When paging, top_ is set before the
 * dataset moves and checked against the row reached afterwards.
 */
#include "dbctrls/GridController.h"
#include "db/DBTables.h"
#include "db/Session.h"
#include <algorithm>

void GridController::Guarded(const std::function<void()>& work)
{
    // Work that arrives while a statement runs is dropped, not queued for later.
    if (Session->Pumping())
        return;
    try {
        work();
    } catch (const Exception& e) {
        screen_.ShowError(e);
    }
}

void GridController::moveColumn(int delta, bool wrapRows)
{
    const int columns = screen_.ColumnCount();
    if (columns == 0)
        return;
    // Columns move in the order the user sees them.
    int visual = screen_.VisualIndex(column_) + delta;
    TQuery* ds = screen_.DataSet();
    if (!wrapRows) {
        // Home and End rely on this clamp: with 4 columns, Home from visual 2 gives 2 - 4 = -2,
        // which becomes 0.
        visual = std::clamp(visual, 0, columns - 1);
    } else if (visual >= columns || visual < 0) {
        if (!ds)
            return;
        if (delta > 0 && canAppendAfterLast()) {
            ds->Append();
        } else {
            // If neither the row number nor the state changes, there was no row to go to, and the
            // column stays. Otherwise Tab from the last column lands in the first one of the next
            // row, and Backtab the reverse.
            const qint64 before = ds->RecNo();
            const TDataSetState state = ds->State();
            ds->MoveBy(delta > 0 ? 1 : -1);
            if (ds->RecNo() == before && ds->State() == state)
                return;
        }
        visual = delta > 0 ? 0 : columns - 1;
    }
    // Set only after the dataset has moved: if the move throws, the old column stays current.
    column_ = screen_.LogicalIndex(visual);
    screen_.SyncWindow();
}

void GridController::PageMove(qint64 delta)
{
    TQuery* ds = screen_.DataSet();
    if (!ds || ds->RecNo() < 0)
        return;
    // With row 25 current, top 20 and a page of 10, the offset is 5 and the new top 30. If the
    // move stops at row 28, the top becomes 28 - 5 = 23 and the window is synced again.
    const qint64 offset = ds->RecNo() - top_;
    const qint64 before = top_;
    // The page's top first, so that the window the move shows is the new page at once.
    top_ = std::max<qint64>(0, ds->RecNo() + delta - offset);
    const qint64 expected = top_;
    try {
        ds->MoveBy(delta);
    } catch (...) {
        // The row move failed, so the old top is put back before the error goes on to the caller.
        top_ = before;
        throw;
    }
    const qint64 top = std::max<qint64>(0, ds->RecNo() - offset);
    if (top != top_ || top != expected) {  // at an end, or another change moved the window
        top_ = top;
        screen_.SyncWindow();
    }
}

bool GridController::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    TQuery* ds = screen_.DataSet();
    if (!ds || !ds->Active())
        return false;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const int columns = screen_.ColumnCount();
    const bool oneColumn = columns == 1;
    // Stays true when Guarded skips the switch or catches an error, so such a key counts as
    // handled whichever it is.
    bool handled = true;
    Guarded([&] {
        switch (key) {
        case Qt::Key_Up: ds->MoveBy(-1); break;
        case Qt::Key_Down: moveDown(); break;
        case Qt::Key_PageUp: PageMove(-screen_.VisibleRows()); break;
        case Qt::Key_PageDown: PageMove(screen_.VisibleRows()); break;
        case Qt::Key_Home:
            if (ctrl || oneColumn)
                ds->First();
            else
                moveColumn(-columns, false);
            break;
        case Qt::Key_End:
            if (ctrl || oneColumn)
                ds->Last();
            else
                moveColumn(columns, false);
            break;
        case Qt::Key_Left: moveColumn(-1, false); break;
        case Qt::Key_Right: moveColumn(1, false); break;
        case Qt::Key_Tab: moveColumn(1, true); break;
        case Qt::Key_Backtab: moveColumn(-1, true); break;
        case Qt::Key_F2:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (CellEditable() && ds->RecNo() >= 0)
                screen_.OpenEditor(false);
            break;
        case Qt::Key_Escape:
            if (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert)
                ds->Cancel();
            else
                handled = false;
            break;
        case Qt::Key_Insert:
            if (ds->CanModify())
                ds->Insert();
            break;
        case Qt::Key_Delete:
            if (ctrl && ds->CanModify())
                confirmDelete();
            else
                handled = false;
            break;
        default: handled = false;
        }
    });
    return handled;
}

bool GridController::canAppendAfterLast()
{
    TQuery* ds = screen_.DataSet();
    if (!ds || !ds->CanModify())
        return false;
    // Without this check, repeated Down or Tab would pile up empty rows at the end.
    if (ds->UntouchedNewRow())
        return false;  // a new row nobody has typed into yet: no second one after it
    return ds->RecNo() < 0 || ds->IsLast();
}

void GridController::moveDown()
{
    TQuery* ds = screen_.DataSet();
    if (canAppendAfterLast())
        ds->Append();
    else if (!(ds->UntouchedNewRow() && ds->IsLast()))
        ds->MoveBy(1);  // an untouched new row at the end stays where it is
}

bool GridController::CellEditable() const
{
    TQuery* ds = screen_.DataSet();
    return ds && ds->CanModify() && column_ >= 0 && column_ < screen_.ColumnCount()
           && screen_.ColumnField(column_).CanModify();
}

bool GridController::BeginTyping()
{
    TQuery* ds = screen_.DataSet();
    if (!CellEditable())
        return false;
    if (ds->State() == TDataSetState::dsBrowse) {
        if (!screen_.AutoEdit())
            return false;
        Guarded([&] { ds->Edit(); });
    }
    // The state is read again because Guarded swallows a failed Edit; only the state tells whether
    // the row can take typing.
    return ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert;
}

GridController::Typing GridController::TypeChar(QChar c)
{
    TQuery* ds = screen_.DataSet();
    if (!ds || !ds->Active() || column_ < 0)
        return Typing::Ignored;
    // Checked before editability, so an unsuitable character beeps in a read-only column too.
    if (!FieldAcceptsChar(screen_.ColumnField(column_).DataType, c)) {
        screen_.Beep();
        return Typing::Refused;
    }
    if (!CellEditable())
        return Typing::Ignored;  // a read-only result takes no typing, and says nothing
    if (ds->RecNo() < 0) {
        if (!screen_.AutoEdit())
            return Typing::Ignored;
        Guarded([&] { ds->Append(); });  // an empty result: the typing starts a new row
    }
    if (!BeginTyping())
        return Typing::Ignored;
    if (!screen_.EditorOpen())
        screen_.OpenEditor(true);
    return Typing::ToEditor;
}

void GridController::confirmDelete()
{
    TQuery* ds = screen_.DataSet();
    if (ds->RecNo() < 0)
        return;
    // The row asked about is the one deleted: a new row is only dropped, whatever happens to
    // it while the question is open.
    const bool newRow = ds->State() == TDataSetState::dsInsert;
    // A row number alone does not identify the row, since the result may be run again while the
    // box is open; the run number is compared as well.
    const qint64 asked = ds->RecNo(), run = ds->Run();
    // The box takes the focus from the grid; this flag makes DropsUntouchedNewRow answer false
    // meanwhile, so the new row being asked about is kept.
    asking_ = true;
    const bool ok = screen_.Ask(QStringLiteral("Delete record?"), QStringLiteral("Confirm"));
    asking_ = false;
    if (!ok || !ds->Active())
        return;
    if (newRow) {
        if (ds->State() == TDataSetState::dsInsert)
            ds->Cancel();
    } else if (ds->Run() == run && ds->RecNo() == asked) {
        ds->Delete();  // else the result started over meanwhile: another row is at that place
    }
}
