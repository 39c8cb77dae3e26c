#include "dbctrls/DBGrids.h"
#include "dbctrls/EngineWindows.h"
#include "dbctrls/GridAccessible.h"
#include "dbctrls/GridController.h"
#include "dbctrls/GridCopy.h"
#include "dbctrls/ScrollBarRule.h"
#include "db/DBTables.h"
#include "db/DataSource.h"
#include "db/FailureText.h"
#include "dbctrls/GridEditor.h"
#include "dbctrls/GridModel.h"
#include "db/Session.h"
#include "shell/ShellApi.h"
#include "toolkit/Application.h"
#include "toolkit/FocusFrame.h"
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

// The left-hand column that marks the current row (the model supplies the mark).
class IndicatorHeader : public QHeaderView {
public:
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
    // Only the width counts for a vertical header; measuring every row for a height nobody
    // uses would cost more than the rest of showing a result.
    QSize sizeHint() const override { return {12, 0}; }
};

// The column titles: a fixed height, so there is nothing to measure.
class TitleHeader : public QHeaderView {
public:
    explicit TitleHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    QSize sizeHint() const override { return {0, height()}; }
};


class GridView : public QTableView {
public:
    explicit GridView(TDBGrid* grid) : QTableView(grid), grid_(grid) {}
    using QTableView::edit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (grid_->HandleKey(event->key(), event->modifiers()))
            return;
        const QString text = event->text();
        if (!text.isEmpty() && text.front().isPrint() && !(event->modifiers() & Qt::ControlModifier)) {
            grid_->TypeChar(*event);
            return;
        }
        QTableView::keyPressEvent(event);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        const int notches = event->angleDelta().y() / 120;
        if (notches != 0 && grid_->dataSet())
            grid_->controller_.Guarded([&] { grid_->dataSet()->MoveBy(-notches); });
        event->accept();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QTableView::resizeEvent(event);
        grid_->syncWindow();
    }
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        // A cell may show only the start of a long value: the editor opens on the whole value,
        // or not at all if it cannot be read.
        const bool opens = index.isValid() && (trigger == AllEditTriggers || (editTriggers() & trigger))
                           && (model()->flags(index) & Qt::ItemIsEditable) && !grid_->editor_->Current();
        if (opens && !grid_->wholeRowReady(index.row()))
            return false;
        return QTableView::edit(index, trigger, event);
    }
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        // The table tells a screen reader that its new current cell has the focus; only true
        // while the table has it, not when rows arrive for a statement run from a box.
        if (hasFocus())
            QTableView::currentChanged(current, previous);
        else
            QAbstractItemView::currentChanged(current, previous);
    }
    bool focusNextPrevChild(bool next) override
    {
        // Tab moves between cells while there are cells, as in a spreadsheet.
        if (grid_->controller_.Column() >= 0 && grid_->HandleKey(next ? Qt::Key_Tab : Qt::Key_Backtab, Qt::NoModifier))
            return true;
        return QTableView::focusNextPrevChild(next);
    }

private:
    TDBGrid* grid_;
};

TDBGrid::TDBGrid(QWidget* parent)
    : QFrame(parent),
      // A screen reader may ask about the table as soon as it exists.
      view_((InstallGridAccessibility(), new GridView(this))),
      model_(new GridModel(this)),
      editor_(new GridEditor(this, this)),
      rowBar_(new QScrollBar(Qt::Vertical, this)),
      controller_(*this)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
    layout->setSpacing(0);
    layout->addWidget(view_);
    layout->addWidget(rowBar_);
    setFocusProxy(view_);
    setFocusPolicy(Qt::StrongFocus);
    ShowFocusFrame(this);

    view_->setFrameStyle(QFrame::NoFrame);
    view_->setModel(model_);
    view_->setVerticalHeader(new IndicatorHeader(view_));
    view_->setHorizontalHeader(new TitleHeader(view_));
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(17);
    view_->verticalHeader()->setMinimumSectionSize(17);
    // Only the row header shows the mark: it alone paints the rows again.
    connect(model_, &GridModel::indicatorChanged, view_->verticalHeader(),
            [header = view_->verticalHeader()](int row) { header->headerDataChanged(Qt::Vertical, row, row); });
    view_->horizontalHeader()->setSectionsMovable(true);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setFixedHeight(19);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    view_->setItemDelegate(editor_);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked);
    view_->setShowGrid(true);
    view_->setTabKeyNavigation(false);
    view_->setWordWrap(false);

    model_->WholeValue = [this](int row, int field) {
        QVariant value;
        if (TQuery* ds = dataSet())
            controller_.Guarded([&] {
                const ResultCursor::Row whole = ds->WholeRow(controller_.Top() + row);
                if (field < whole.size())  // the row may be gone
                    value = whole[field];
            });
        return value;
    };
    model_->OnCommit = [this](int column, const QString& text) {
        if (TQuery* ds = dataSet())
            controller_.Guarded([&] { ds->SetFieldText(model_->FieldOf(column), text); });
    };
    connect(qApp, &QApplication::focusChanged, this, &TDBGrid::onFocusChanged);
    ConnectEngineToWindows(this);

    rowBar_->setRange(0, 0);
    connect(rowBar_, &QScrollBar::actionTriggered, this, &TDBGrid::onBarAction);
    connect(model_, &QAbstractItemModel::modelReset, this, &TDBGrid::keepCurrentCell);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &TDBGrid::keepCurrentCell);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    onCurrentChanged(current.row(), current.column());
            });
}

QTableView* TDBGrid::View() const
{
    return view_;
}

TDataSource* TDBGrid::DataSource() const
{
    return source_;
}

TQuery* TDBGrid::dataSet() const
{
    return source_ ? source_->DataSet() : nullptr;
}

void TDBGrid::SetDataSource(TDataSource* source)
{
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_)
        connect(source_, &TDataSource::DataSetChanged, this, &TDBGrid::connectDataSet);
    connectDataSet();
}

void TDBGrid::connectDataSet()
{
    if (connected_)
        disconnect(connected_, nullptr, this, nullptr);
    connected_ = dataSet();
    if (connected_) {
        connect(connected_, &TQuery::UpdateRecord, editor_, &GridEditor::CommitAndClose);
        connect(connected_, &TQuery::ActiveChanged, this, &TDBGrid::rebuild);
        connect(connected_, &TQuery::Scrolled, this, &TDBGrid::syncWindow);
        connect(connected_, &TQuery::DataChanged, this, &TDBGrid::syncWindow);
    }
    rebuild();
}

int TDBGrid::VisibleRowCount() const
{
    const int rowHeight = view_->verticalHeader()->defaultSectionSize();
    return std::max(1, view_->viewport()->height() / rowHeight);
}

int TDBGrid::shownRowCount() const
{
    const int rowHeight = view_->verticalHeader()->defaultSectionSize();
    return std::max(1, (view_->viewport()->height() + rowHeight - 1) / rowHeight);
}

int TDBGrid::CurrentWindowRow() const
{
    TQuery* ds = dataSet();
    if (!ds || !ds->Active() || ds->RecNo() < 0)
        return -1;
    const qint64 row = ds->RecNo() - controller_.Top();
    return row >= 0 && row < model_->rowCount() ? int(row) : -1;
}

std::vector<ResultCursor::Row> TDBGrid::windowRows(qint64 top) const
{
    std::vector<ResultCursor::Row> rows;
    TQuery* ds = dataSet();
    const int shown = shownRowCount();
    rows.reserve(size_t(std::max(shown, 0)));
    for (int i = 0; i < shown; ++i) {
        const ResultCursor::Row* row = ds->RowAt(top + i);
        if (!row)
            break;
        rows.push_back(*row);
    }
    return rows;
}

void TDBGrid::rebuild()
{
    TQuery* ds = dataSet();
    std::vector<TField> fields;
    std::vector<ResultCursor::Row> rows;
    controller_.SetTop(0);
    if (ds && ds->Active()) {
        for (int i = 0; i < ds->FieldCount(); ++i)
            fields.push_back(ds->Fields(i));
        // The first rows come with the columns: one reset of the view instead of two steps.
        if (ds->RecNo() >= 0)
            controller_.Guarded([&] { rows = windowRows(0); });
    }
    model_->SetFields(fields, std::move(rows));
    model_->SetEditable(ds && ds->CanModify());
    const int columns = model_->columnCount();
    controller_.SetColumn(columns == 0 ? -1 : 0);
    syncWindow();
    QStringList titles;
    for (int c = 0; c < columns; ++c)
        titles << model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // Column widths from the titles and the rows first shown.
    const QFont titleFont = view_->horizontalHeader()->font();
    const QFont cellFont = view_->font();
    for (int c = 0; c < titles.size(); ++c) {
        int width = titleWidths_.Of(titleFont, titles[c]);
        for (int r = 0; r < model_->rowCount(); ++r)
            width = std::max(width, cellWidths_.Of(cellFont, model_->DisplayText(r, c)));
        view_->setColumnWidth(c, std::clamp(width + 10, 40, 300));
    }
    fitNumbers();
}

void TDBGrid::syncWindow()
{
    if (syncing_)
        return;
    if (Session->Pumping()) {
        catchUpLater();  // no reading while a statement runs
        return;
    }
    syncing_ = true;
    TQuery* ds = dataSet();
    std::vector<ResultCursor::Row> rows;
    try {
        if (ds && ds->Active() && ds->RecNo() >= 0) {
            const qint64 rec = ds->RecNo();
            const int visible = VisibleRowCount();
            if (rec < controller_.Top())
                controller_.SetTop(rec);
            else if (rec >= controller_.Top() + visible)
                controller_.SetTop(rec - visible + 1);
            rows = windowRows(controller_.Top());
        } else {
            controller_.SetTop(0);
        }
    } catch (const Exception& e) {
        syncing_ = false;
        Application->ShowException(Exception(FailureMessage(e)));
        return;
    }
    model_->SetWindow(controller_.Top(), std::move(rows));
    fitNumbers();
    const int current = CurrentWindowRow();
    GridModel::Indicator mark = GridModel::Indicator::Browse;
    if (ds && ds->State() == TDataSetState::dsEdit)
        mark = GridModel::Indicator::Edit;
    else if (ds && ds->State() == TDataSetState::dsInsert)
        mark = GridModel::Indicator::Insert;
    model_->SetIndicator(current, mark);
    const int column = controller_.Column();
    const QModelIndex target = current >= 0 && column >= 0 ? model_->index(current, column) : QModelIndex();
    // Setting the same cell again would only repeat the view's selection work.
    if (view_->currentIndex() != target || (target.isValid() && !view_->selectionModel()->isSelected(target)))
        view_->setCurrentIndex(target);
    keepCurrentCell();
    syncing_ = false;
    updateBar();
}

void TDBGrid::fitNumbers()
{
    // A number cut short reads as another number: its column widens to the widest one shown.
    // Text may still be cut.
    const QFont font = view_->font();
    const int rows = model_->rowCount();
    for (int c = 0; c < model_->columnCount(); ++c) {
        int needed = 0;
        for (int r = 0; r < rows; ++r) {
            if (!model_->ShowsNumber(r, c))
                continue;
            TNumberText number;
            const int width = model_->NumberText(r, c, number) ? cellWidths_.Of(font, number.View())
                                                               : cellWidths_.Of(font, model_->DisplayText(r, c));
            needed = std::max(needed, width + 10);
        }
        if (needed > view_->columnWidth(c))
            view_->setColumnWidth(c, needed);
    }
}

void TDBGrid::updateBar()
{
    TQuery* ds = dataSet();
    if (Session->Pumping()) {
        catchUpLater();  // the bar may ask whether the row is the last
        return;
    }
    const QSignalBlocker block(rowBar_);
    const bool shown = ds && ds->Active();
    const TScrollBarSetting bar = ScrollBarFor(shown ? ds->RecNo() : -1, shown ? ds->KnownRecordCount() : -1,
                                               VisibleRowCount(), [&] {
                                                   bool last = false;
                                                   controller_.Guarded([&] { last = ds->IsLast(); });
                                                   return last;
                                               });
    rowBar_->setRange(0, bar.Maximum);
    rowBar_->setPageStep(bar.PageStep);
    rowBar_->setSingleStep(1);
    rowBar_->setSliderPosition(bar.Position);
}

void TDBGrid::onBarAction(int action)
{
    TQuery* ds = dataSet();
    // The bar repeats its action on a timer, which also fires while a statement runs and the
    // windows are kept painted: nothing may use the connection then.
    if (!ds || !ds->Active() || Session->Pumping())
        return;
    const bool proportional = rowBar_->maximum() != 2 || ds->KnownRecordCount() >= 0;
    controller_.Guarded([&] {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: ds->MoveBy(1); break;
        case QAbstractSlider::SliderSingleStepSub: ds->MoveBy(-1); break;
        case QAbstractSlider::SliderPageStepAdd: controller_.PageMove(VisibleRowCount()); break;
        case QAbstractSlider::SliderPageStepSub: controller_.PageMove(-VisibleRowCount()); break;
        case QAbstractSlider::SliderToMinimum: ds->First(); break;
        case QAbstractSlider::SliderToMaximum: ds->Last(); break;
        case QAbstractSlider::SliderMove: {
            const int pos = rowBar_->sliderPosition();
            if (proportional)
                ds->MoveTo(pos);
            else if (pos == 0)
                ds->First();
            else if (pos == 2)
                ds->Last();
            break;
        }
        default: break;
        }
    });
    updateBar();
}

void TDBGrid::onCurrentChanged(int row, int column)
{
    if (syncing_)
        return;
    controller_.SetColumn(column);
    TQuery* ds = dataSet();
    if (ds && ds->Active() && row != CurrentWindowRow()) {
        controller_.Guarded([&] { ds->MoveTo(controller_.Top() + row); });
        syncWindow();  // back on the current row if the move failed
    }
}

void TDBGrid::keepCurrentCell()
{
    // Rows shown always have a current cell: Qt's table accessibility fails on a table that has
    // rows but none current, and a screen reader may ask at any turn of the event loop (a
    // message box's too). The dataset stays where it is.
    if (view_->currentIndex().isValid() || model_->rowCount() == 0 || model_->columnCount() == 0)
        return;
    const int row = std::max(CurrentWindowRow(), 0);
    const int column = std::clamp(controller_.Column(), 0, model_->columnCount() - 1);
    const bool wasSyncing = std::exchange(syncing_, true);
    view_->setCurrentIndex(model_->index(row, column));
    syncing_ = wasSyncing;
}

bool TDBGrid::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Tab moves between cells, so Ctrl+Tab and Ctrl+Shift+Tab leave the grid, as they leave
    // any control that takes Tab itself.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (modifiers & Qt::ControlModifier))
        return focusNextPrevChild(key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
    if (key == Qt::Key_C && (modifiers & Qt::ControlModifier) && dataSet() && dataSet()->Active()) {
        if (modifiers & Qt::ShiftModifier)
            copyRows();
        else
            copyCell();
        return true;
    }
    return controller_.HandleKey(key, modifiers);
}

void TDBGrid::copyCell()
{
    TQuery* ds = dataSet();
    const int column = controller_.Column();
    if (ds->RecNo() < 0 || column < 0)
        return;
    controller_.Guarded([&] {
        TSession::Work reading(false);  // a long value is read whole: busy cursor, and Esc
        QGuiApplication::clipboard()->setText(CopiedCellText(*ds, ds->RecNo(), model_->FieldOf(column)));
    });
}

void TDBGrid::copyRows()
{
    TQuery* ds = dataSet();
    // Reading the rows is moving through the result: the busy cursor shows, Esc stops it, and
    // no time limit applies.
    bool counted = false, big = false;
    controller_.Guarded([&] {
        TSession::Work reading(false);
        big = ds->RowAt(CopiedRowsWithoutAsking) != nullptr;
        counted = true;
    });
    if (!counted)
        return;
    if (big
        && Application->MessageBox(QStringLiteral("Výsledek má více než 100 000 řádků. Zkopírovat ho celý?"),
                                   QStringLiteral("Confirm"), MB_YESNO | MB_ICONQUESTION)
               != IDYES)
        return;
    if (dataSet() != ds || !ds->Active())
        return;  // closed while the question was open
    std::vector<int> fields;  // in the order the user sees the columns
    for (int visual = 0; visual < model_->columnCount(); ++visual)
        fields.push_back(model_->FieldOf(view_->horizontalHeader()->logicalIndex(visual)));
    controller_.Guarded([&] {
        TSession::Work reading(false);
        QGuiApplication::clipboard()->setText(CopiedRowsText(*ds, fields));
    });
}

TFieldType TDBGrid::ColumnType(int column) const
{
    return model_->ColumnField(column).DataType;
}

void TDBGrid::openEditor(bool selectText)
{
    const int row = CurrentWindowRow();
    const int column = controller_.Column();
    if (row < 0 || column < 0)
        return;
    const QModelIndex index = model_->index(row, column);
    if (editor_->Current() && view_->currentIndex() == index)
        return;  // already open there: the view would refuse, and say so
    view_->setCurrentIndex(index);
    editor_->SelectOnOpen = selectText;
    view_->edit(index);
    if (QLineEdit* line = editor_->Current(); line && !selectText)
        line->end(false);  // the view selects an editor's text as it opens it
}

bool TDBGrid::wholeRowReady(int windowRow)
{
    TQuery* ds = dataSet();
    bool ready = false;
    if (ds && ds->Active())
        controller_.Guarded([&] {
            ds->WholeRow(controller_.Top() + windowRow);  // kept by the cursor for the editor
            ready = true;
        });
    if (!ready)
        syncWindow();  // the row may show differently now
    return ready;
}

bool TDBGrid::BeginTyping()
{
    return controller_.BeginTyping();
}

void TDBGrid::TypeChar(const QKeyEvent& event)
{
    if (controller_.TypeChar(event.text().front()) != GridController::Typing::ToEditor)
        return;
    if (QLineEdit* line = editor_->Current()) {
        QKeyEvent copy(QEvent::KeyPress, event.key(), event.modifiers(), event.text());
        QCoreApplication::sendEvent(line, &copy);
    }
}

// --- what the grid's rules see of the screen -------------------------------------------------

TQuery* TDBGrid::DataSet() const
{
    return dataSet();
}

bool TDBGrid::AutoEdit() const
{
    return source_ && source_->AutoEdit;
}

int TDBGrid::ColumnCount() const
{
    return model_->columnCount();
}

const TField& TDBGrid::ColumnField(int column) const
{
    return model_->ColumnField(column);
}

int TDBGrid::VisualIndex(int column) const
{
    return view_->horizontalHeader()->visualIndex(column);
}

int TDBGrid::LogicalIndex(int visual) const
{
    return view_->horizontalHeader()->logicalIndex(visual);
}

int TDBGrid::VisibleRows() const
{
    return VisibleRowCount();
}

void TDBGrid::SyncWindow()
{
    syncWindow();
}

void TDBGrid::OpenEditor(bool selectText)
{
    openEditor(selectText);
}

bool TDBGrid::EditorOpen() const
{
    return editor_->Current() != nullptr;
}

bool TDBGrid::Ask(const QString& text, const QString& caption)
{
    return Application->MessageBox(text, caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void TDBGrid::Beep()
{
    MessageBeep(0);  // the default sound
}

void TDBGrid::ShowError(const Exception& e)
{
    Application->ShowException(Exception(FailureMessage(e)));
}

void TDBGrid::onFocusChanged(QWidget* old, QWidget* now)
{
    const bool wasInside = old && (old == this || isAncestorOf(old));
    const bool isInside = now && (now == this || isAncestorOf(now));
    if (!wasInside || isInside || !now)
        return;
    // Leaving the grid drops a new row nobody typed into; the cell editor has stored its text
    // by the time this runs.
    dropUntouchedNewRow();
}

void TDBGrid::catchUpLater()
{
    if (catchingUp_)
        return;
    catchingUp_ = true;
    Session->Defer(this, [this] {
        catchingUp_ = false;
        syncWindow();
    });
}

void TDBGrid::dropUntouchedNewRow()
{
    // Nothing may use the connection while a statement runs.
    Session->Defer(this, [this] {
        if (!controller_.DropsUntouchedNewRow())
            return;  // our own question about the row has the focus; its answer decides
        TQuery* ds = dataSet();
        if (ds && ds->UntouchedNewRow())
            controller_.Guarded([ds] { ds->Cancel(); });
    });
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event->key(), event->modifiers()))
        QFrame::keyPressEvent(event);
}

