#include "dbctrls/GridModel.h"
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>

namespace {
// The row marks: a triangle at the current row, an I-beam while it is edited, an asterisk
// while it is a new row.
QPixmap drawMark(GridModel::Indicator kind)
{
    QPixmap pm(9, 11);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, kind == GridModel::Indicator::Browse);
    const QColor ink = QApplication::palette().color(QPalette::WindowText);
    switch (kind) {
    case GridModel::Indicator::Browse: {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        const QPointF tri[3] = {{1, 1}, {1, 10}, {6.5, 5.5}};
        p.drawPolygon(tri, 3);
        break;
    }
    case GridModel::Indicator::Edit:
        p.setPen(ink);
        p.drawLine(2, 0, 6, 0);
        p.drawLine(4, 0, 4, 10);
        p.drawLine(2, 10, 6, 10);
        break;
    case GridModel::Indicator::Insert:
        p.setPen(ink);
        p.drawLine(4, 1, 4, 9);
        p.drawLine(1, 3, 7, 7);
        p.drawLine(1, 7, 7, 3);
        break;
    }
    return pm;
}

const QPixmap& mark(GridModel::Indicator kind)
{
    static const QPixmap marks[3] = {drawMark(GridModel::Indicator::Browse), drawMark(GridModel::Indicator::Edit),
                                     drawMark(GridModel::Indicator::Insert)};
    return marks[int(kind)];
}
}  // namespace

void GridModel::SetFields(const std::vector<TField>& fields, std::vector<ResultCursor::Row> rows)
{
    beginResetModel();
    fields_ = fields;
    fieldOf_.clear();
    for (int i = 0; i < int(fields_.size()); ++i)
        if (fields_[i].Visible)
            fieldOf_.push_back(i);
    rows_ = std::move(rows);
    shown_.clear();
    top_ = 0;
    indicatorRow_ = -1;
    indicator_ = Indicator::Browse;
    endResetModel();
}

void GridModel::SetWindow(qint64 top, std::vector<ResultCursor::Row> rows)
{
    // A move within the window hands the very same rows again: nothing to draw anew, and the
    // cells' texts stay made. A row changed since is another row's data (rows are shared
    // copies, and changing one that is shared copies it first).
    const auto sameRow = [](const ResultCursor::Row& a, const ResultCursor::Row& b) {
        return a.constData() == b.constData();
    };
    if (top == top_ && std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(), sameRow))
        return;
    const int before = int(rows_.size());
    const int after = int(rows.size());
    const auto take = [&] {
        rows_ = std::move(rows);
        shown_.clear();
        top_ = top;
    };
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        take();
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        take();
        endRemoveRows();
    } else {
        take();
    }
    // The row header shows only the indicator, which SetIndicator looks after.
    if (after > 0 && !fieldOf_.empty())
        emit dataChanged(index(0, 0), index(after - 1, int(fieldOf_.size()) - 1));
}

QString GridModel::shownText(const QVariant& value)
{
    // A cell shows one line of its text, cut to its width: what lies beyond the first
    // screenful of characters is never drawn, and laying it out on each paint would cost what
    // the whole value costs. The editor gets the whole value.
    constexpr qsizetype ShownChars = PreviewChars;  // wider than a column can be on any screen
    QString text = FieldDisplayText(value);
    if (text.size() > ShownChars)
        text.truncate(ShownChars);
    return text;
}

bool GridModel::ShowsNull(int row, int column) const
{
    const int field = fieldOf_[column];
    const auto& values = rows_[row];
    return field < int(values.size()) && !values[field].isValid() && !isNewRow(row);
}

const QString& GridModel::DisplayText(int row, int column) const
{
    static const QString null = QStringLiteral("NULL"), nothing;
    const int field = fieldOf_[column];
    const auto& values = rows_[row];
    if (field >= int(values.size()))
        return nothing;
    // Not kept with the texts: a new row comes before the mark that tells it is one.
    if (!values[field].isValid())
        return isNewRow(row) ? nothing : null;
    // Each cell's text is made once per window of rows: sizing columns and every paint ask again.
    if (shown_.empty())
        shown_.resize(rows_.size() * fieldOf_.size());
    std::optional<QString>& text = shown_[size_t(row) * fieldOf_.size() + size_t(column)];
    if (!text)
        text = shownText(values[field]);
    return *text;
}

bool GridModel::isNumber(int field, const QVariant& value) const
{
    const TFieldType type = fields_[field].DataType;
    if (type == TFieldType::ftInteger || type == TFieldType::ftFloat || type == TFieldType::ftNumeric)
        return true;
    const int id = value.typeId();
    return id == QMetaType::LongLong || id == QMetaType::Double;
}

bool GridModel::ShowsNumber(int row, int column) const
{
    const int field = fieldOf_[column];
    const auto& values = rows_[row];
    return field < int(values.size()) && isNumber(field, values[field]);
}

bool GridModel::NumberText(int row, int column, TNumberText& number) const
{
    const int field = fieldOf_[column];
    const auto& values = rows_[row];
    return field < int(values.size()) && FieldNumberText(values[field], number);
}

void GridModel::SetIndicator(int row, Indicator kind)
{
    if (row == indicatorRow_ && kind == indicator_)
        return;
    const int before = indicatorRow_;
    indicatorRow_ = row;
    indicator_ = kind;
    for (int r : {before, row})
        if (r >= 0 && r < int(rows_.size()))
            emit indicatorChanged(r);
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fieldOf_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()) || index.column() >= int(fieldOf_.size()))
        return {};
    const auto& row = rows_[index.row()];
    const int field = fieldOf_[index.column()];
    if (field >= int(row.size()))
        return {};
    const QVariant& value = row[field];
    if (role == Qt::EditRole)
        return FieldDisplayText(IsPreview(value) && WholeValue ? WholeValue(index.row(), field) : value);
    if (role == Qt::DisplayRole)
        return DisplayText(index.row(), index.column());
    // A screen reader hears the NULL the cell shows; a new row's empty cells are no NULLs yet.
    if (role == Qt::AccessibleTextRole)
        return ShowsNull(index.row(), index.column()) ? QStringLiteral("NULL") : DisplayText(index.row(), index.column());
    if (role == Qt::AccessibleDescriptionRole)
        return accessibleDescription(index.row(), index.column());
    if (role == Qt::ForegroundRole && ShowsNull(index.row(), index.column()))
        return QApplication::palette().brush(QPalette::PlaceholderText);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (isNumber(field, value) ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

QString GridModel::accessibleDescription(int row, int column) const
{
    // What the name alone cannot tell: a NULL from the text "NULL", and the row's mark.
    QStringList parts;
    if (ShowsNull(row, column))
        parts << QStringLiteral("prázdná hodnota NULL");
    else if (DisplayText(row, column) == QLatin1String("NULL"))
        parts << QStringLiteral("text NULL, ne prázdná hodnota");
    if (row == indicatorRow_ && indicator_ == Indicator::Edit)
        parts << QStringLiteral("řádek se upravuje");
    else if (row == indicatorRow_ && indicator_ == Indicator::Insert)
        parts << QStringLiteral("nový řádek");
    return parts.join(QStringLiteral("; "));
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !OnCommit)
        return false;
    OnCommit(index.column(), value.toString());
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable_ && index.isValid() && index.column() < int(fieldOf_.size()) && ColumnField(index.column()).CanModify())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < int(fieldOf_.size()))
        return fields_[fieldOf_[section]].FieldName;
    if (orientation == Qt::Vertical && role == Qt::DecorationRole && section == indicatorRow_)
        return mark(indicator_);
    return {};
}
