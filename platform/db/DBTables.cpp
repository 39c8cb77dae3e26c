#include "db/DBTables.h"
#include "db/Session.h"
#include <QTimer>
#include <optional>

namespace {
// Work that may take long: the statements can be interrupted, and the windows show it.
using LongWork = TSession::Work;
// Moving in a result: the user waits for it in the window, Esc stops it, no time limit.
struct Moving : TSession::Work {
    Moving() : TSession::Work(false) {}
};

}  // namespace

TQuery::TQuery(QObject* owner) : QObject(owner), SQL(&sql_)
{
    sql_.OnChange = [this] { Close(); };
    transactionLostId_ = Session->AddTransactionLost([this] { transactionLost(); });
}

TQuery::~TQuery()
{
    Session->RemoveTransactionLost(transactionLostId_);
    cursor_.reset();
    rows_.reset();
}

EngineText TQuery::statementText()
{
    if (sql_.Count() == 0)
        throw EDatabaseError(TErrorKind::NoStatement, QStringLiteral("Není zadán žádný příkaz SQL"));
    return Session->Engine().StatementText(sql_.Text(), ParamCheck);
}

void TQuery::Open()
{
    open(false);
}

void TQuery::OpenQueryOnly()
{
    open(true);
}

void TQuery::open(bool queryOnly)
{
    if (Active())
        return;
    LongWork busy;
    const EngineText text = statementText();
    OpenedResult opened;
    try {
        opened = Session->Engine().OpenResult(text.Text, RequestLive, queryOnly);
    } catch (EDatabaseError& e) {
        text.PlaceInLines(e);
        throw;
    }
    auto cursor = std::make_unique<ResultCursor>(*Session, std::move(opened.Source));
    const bool hasRows = cursor->RowAt(0) != nullptr;  // engine errors surface here
    cursor->OnStartedOver = [this] { resultChanged(); };
    // The scroll bar can tell the result's size as soon as it is known.
    cursor->OnEndReached = [this] {
        QTimer::singleShot(0, this, [this] {
            if (Active())
                emit DataChanged();
        });
    };
    rows_ = std::move(opened.Rows);
    writable_ = opened.Writable;
    cursor_ = std::move(cursor);
    recNo_ = hasRows ? 0 : -1;
    edit_.End();
    emit ActiveChanged();
}

void TQuery::ExecSQL()
{
    LongWork busy;
    const EngineText text = statementText();
    try {
        Session->Engine().Execute(text.Text);
    } catch (EDatabaseError& e) {
        text.PlaceInLines(e);
        throw;
    }
}

void TQuery::Close()
{
    if (!Active())
        return;
    edit_.End();
    cursor_.reset();
    rows_.reset();
    recNo_ = -1;
    emit ActiveChanged();
}

int TQuery::FieldCount() const
{
    return cursor_ ? int(cursor_->Fields().size()) : 0;
}

const TField& TQuery::Fields(int index) const
{
    return cursor_->Fields().at(index);
}

const ResultCursor::Row* TQuery::RowAt(qint64 index)
{
    if (!cursor_)
        return nullptr;
    if (edit_.Editing() && index == recNo_)
        return &edit_.Buffer();
    const qint64 resultIndex = edit_.ResultIndex(index);
    return resultIndex < 0 ? &edit_.Buffer() : cursor_->RowAt(resultIndex);
}

void TQuery::resultChanged()
{
    // The result starts over as a new run: so does the current row, once the failing read has
    // unwound. A row being edited keeps its typing; it is written by rowid, and the row shown
    // after it is the new run's first.
    Session->Defer(this, [this] {
        if (!Active())
            return;
        if (!edit_.Editing())
            toFirstRowOfNewRun();
        emit Scrolled();
    });
}

void TQuery::showNewRun()
{
    toFirstRowOfNewRun();
    emit Scrolled();
    emit DataChanged();
}

void TQuery::toFirstRowOfNewRun()
{
    Moving busy;  // the new run's first row may take its whole sort
    try {
        recNo_ = cursor_->RowAt(0) ? 0 : -1;
    } catch (const EDatabaseError&) {
        recNo_ = -1;  // shown as empty, as a result whose first row cannot be read
    }
}

ResultCursor::Row TQuery::WholeRow(qint64 index)
{
    if (!cursor_)
        return {};
    if (edit_.Editing() && index == recNo_)
        return edit_.Buffer();
    const qint64 resultIndex = edit_.ResultIndex(index);
    return resultIndex < 0 ? edit_.Buffer() : cursor_->WholeRow(resultIndex);
}

qint64 TQuery::KnownRecordCount() const
{
    return cursor_ ? edit_.DatasetCount(cursor_->KnownCount()) : 0;
}

qint64 TQuery::RecordCount()
{
    return cursor_ ? edit_.DatasetCount(cursor_->Count()) : 0;
}

bool TQuery::IsLast()
{
    return recNo_ >= 0 && !RowAt(recNo_ + 1);
}

void TQuery::First()
{
    MoveTo(0);
}

void TQuery::Last()
{
    if (!cursor_ || recNo_ < 0)
        return;
    Moving busy;  // the end may be far
    emit UpdateRecord();
    CheckBrowseMode();
    if (recNo_ >= 0)
        MoveTo(cursor_->Count() - 1);
}

void TQuery::MoveBy(qint64 distance)
{
    if (recNo_ >= 0)
        MoveTo(recNo_ + distance);
}

void TQuery::MoveTo(qint64 index)
{
    if (!cursor_ || recNo_ < 0)
        return;
    index = std::max<qint64>(index, 0);
    if (index != recNo_)
        emit UpdateRecord();
    std::optional<ENotReadBack> notReadBack;
    if (edit_.Editing()) {
        if (index == recNo_)
            return;
        const bool dropsNewRow = edit_.UntouchedNewRow();
        const qint64 newRow = edit_.InsertPosition();
        try {
            CheckBrowseMode();  // throws, and the cursor stays, if the row cannot be written
        } catch (const ENotReadBack& e) {
            notReadBack = e;  // written: the move goes on, and the failed read is told after it
        }
        if (dropsNewRow && index > newRow)
            --index;  // the rows after the dropped one moved up
        if (recNo_ < 0)
            return;
    }
    Moving busy;
    if (!RowAt(index))
        index = cursor_->Count() - 1;
    if (index != recNo_) {
        recNo_ = index;
        emit Scrolled();
    }
    if (notReadBack)
        throw *notReadBack;
}

// --- editing -------------------------------------------------------------------------------

void TQuery::requireLive() const
{
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Výsledek je jen pro čtení a nelze ho měnit"));
}

void TQuery::Edit()
{
    requireLive();
    if (edit_.Editing())
        return;
    if (recNo_ < 0) {
        Append();
        return;
    }
    edit_.BeginEdit(cursor_->WholeRow(recNo_));
    editRun_ = cursor_->Runs();
    emit DataChanged();
}

void TQuery::beginInsert(qint64 position)
{
    edit_.BeginInsert(position, cursor_->Fields().size());
    editRun_ = cursor_->Runs();
    recNo_ = position;
    emit Scrolled();
    emit DataChanged();
}

void TQuery::Insert()
{
    requireLive();
    emit UpdateRecord();
    CheckBrowseMode();
    beginInsert(std::max<qint64>(recNo_, 0));
}

void TQuery::Append()
{
    requireLive();
    emit UpdateRecord();
    CheckBrowseMode();
    Moving busy;
    beginInsert(cursor_->Count());
}

void TQuery::SetFieldText(int field, const QString& text)
{
    requireLive();
    if (!Fields(field).CanModify())
        throw EDatabaseError(QStringLiteral("Sloupec „%1“ nelze měnit").arg(Fields(field).FieldName));
    const ResultCursor::Row row = recNo_ >= 0 ? WholeRow(recNo_) : ResultCursor::Row();
    if (!row.empty()) {
        const QVariant& now = row.at(field);
        if (!now.isValid() ? text.isEmpty() : FieldDisplayText(now) == text)
            return;  // nothing typed that changes the value
    }
    if (!edit_.Editing())
        Edit();
    edit_.Assign(field, text.isEmpty() ? QVariant() : QVariant(text));
    emit DataChanged();
}

void TQuery::Post()
{
    emit UpdateRecord();
    if (!edit_.Editing())
        return;
    if (!edit_.Modified()) {
        Cancel();
        return;
    }
    const LiveRows::Changes changes = edit_.Changes(cursor_->Fields());
    if (!Session->Engine().TextHoldsNul())
        for (const auto& [field, value] : changes)
            if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
                throw EDatabaseError(TErrorKind::NulCharacter,
                                     QStringLiteral("Text ve sloupci „%1“ obsahuje znak NUL (nulový bajt), který"
                                                    " databáze neuloží")
                                         .arg(cursor_->Fields().at(field).FieldName));
    LongWork busy;
    QString readFailure;
    if (editFromAnotherRun()) {
        if (edit_.State() == TDataSetState::dsEdit)
            rows_->Update(edit_.Original(), changes, &readFailure);
        else
            rows_->Insert(changes, &readFailure);
        edit_.End();
        cursor_->ForgetRows();  // the new run's rows read so far may show the row as it was
        showNewRun();
        return;
    }
    if (edit_.State() == TDataSetState::dsEdit) {
        cursor_->ReplaceRow(recNo_, rows_->Update(edit_.Original(), changes, &readFailure));
    } else {
        cursor_->InsertRow(edit_.InsertPosition(), rows_->Insert(changes, &readFailure));
        recNo_ = edit_.InsertPosition();
    }
    edit_.End();
    emit DataChanged();
    if (!readFailure.isEmpty())
        throw ENotReadBack(QStringLiteral("Řádek se uložil, ale znovu ho přečíst se nepodařilo.\nHlášení databáze: %1").arg(readFailure));
}

void TQuery::Cancel()
{
    if (edit_.Inserting()) {
        const qint64 at = edit_.InsertPosition();
        const bool fromAnotherRun = editFromAnotherRun();
        edit_.End();
        if (fromAnotherRun)
            toFirstRowOfNewRun();
        else
            recNo_ = cursor_->RowAt(at) ? at : (at > 0 ? at - 1 : -1);
        emit Scrolled();
    } else if (edit_.Editing()) {
        edit_.End();
    } else {
        return;
    }
    emit DataChanged();
}

void TQuery::CheckBrowseMode()
{
    if (!edit_.Editing())
        return;
    if (edit_.Modified())
        Post();
    else
        Cancel();
}

void TQuery::Delete()
{
    requireLive();
    if (edit_.Inserting()) {
        Cancel();
        return;
    }
    if (recNo_ < 0)
        return;
    const ResultCursor::Row shown = edit_.Editing() ? edit_.Original() : cursor_->WholeRow(recNo_);
    if (shown.empty())
        return;  // no row there
    LongWork busy;
    rows_->Delete(shown);
    const bool fromAnotherRun = editFromAnotherRun();
    edit_.End();
    if (fromAnotherRun) {
        showNewRun();
        return;
    }
    cursor_->RemoveRow(recNo_);
    if (!cursor_->RowAt(recNo_))
        recNo_ = recNo_ > 0 && cursor_->RowAt(recNo_ - 1) ? recNo_ - 1 : -1;
    emit Scrolled();
    emit DataChanged();
}

void TQuery::transactionLost()
{
    // What the result shows may come from the rolled-back transaction: read it again, at the
    // same row, once the failing statement has unwound. Typing not yet written stays.
    Session->Defer(this, [this] {
        if (!Active() || edit_.Editing())
            return;
        const qint64 at = recNo_;
        Close();
        try {
            Open();
            MoveTo(at);
        } catch (const EDatabaseError&) {
            // Closed, as after a failed Otevři; the grid is empty.
        }
    });
}
