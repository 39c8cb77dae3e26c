/*
 * Feeds a table view from a small copy of rows that is replaced whole each time the view moves or
 * the data changes. SetFields starts over and drops both rows and mark, so the window and the
 * indicator have to be set again after it. From then on SetWindow swaps the rows and
 * SetIndicatorRow moves the mark, each telling the view what to redraw, and the view reads back
 * through data and headerData.
 */
#include "db/GridModel.h"
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {
// The current-row mark: a small triangle pointing at the row.
const QPixmap& indicatorMark()
{
    // Drawn on the first call and kept, so the application object must exist by then; the colour
    // is the palette's at that moment.
    static const QPixmap mark = [] {
        QPixmap pm(6, 9);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QApplication::palette().color(QPalette::WindowText));
        const QPointF tri[3] = {{0, 0}, {0, 9}, {5.5, 4.5}};
        p.drawPolygon(tri, 3);
        return pm;
    }();
    return mark;
}
}  // namespace

void GridModel::SetFields(const QStringList& titles)
{
    beginResetModel();
    titles_ = titles;
    rows_.clear();
    top_ = 0;
    indicatorRow_ = -1;
    endResetModel();
}

// Only the change in the number of rows is announced as an insert or removal, always at the end:
// going from 20 rows to 23 inserts 20 to 22. The rows are swapped between the begin and end calls,
// because rowCount reads rows_ and must change just there.
void GridModel::SetWindow(qint64 top, std::vector<ResultCursor::Row> rows)
{
    const int before = int(rows_.size());
    const int after = int(rows.size());
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        rows_ = std::move(rows);
        top_ = top;
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        rows_ = std::move(rows);
        top_ = top;
        endRemoveRows();
    } else {
        rows_ = std::move(rows);
        top_ = top;
    }
    // Any row may hold other values now, even where the count stayed the same, so the whole window
    // is reported as changed.
    if (after > 0 && !titles_.isEmpty())
        emit dataChanged(index(0, 0), index(after - 1, int(titles_.size()) - 1));
    emit headerDataChanged(Qt::Vertical, 0, std::max(0, after - 1));
}

QString GridModel::DisplayText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        // Fifteen digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QStringLiteral("(BLOB)");
    default:
        return value.toString();
    }
}

void GridModel::SetIndicatorRow(int row)
{
    if (row == indicatorRow_)
        return;
    const int before = indicatorRow_;
    indicatorRow_ = row;
    // Both the row losing the mark and the one gaining it are redrawn; -1, or a row a shorter
    // window no longer has, is passed over.
    for (int r : {before, row})
        if (r >= 0 && r < int(rows_.size()))
            emit headerDataChanged(Qt::Vertical, r, r);
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    // Counted from the titles, not the rows, so values a row carries beyond them stay out of view.
    return parent.isValid() ? 0 : int(titles_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const auto& row = rows_[index.row()];
    // A row with fewer values than there are titles shows empty cells.
    if (index.column() >= int(row.size()))
        return {};
    const QVariant& value = row[index.column()];
    if (role == Qt::DisplayRole)
        return DisplayText(value);
    if (role == Qt::EditRole)
        return value;
    if (role == Qt::TextAlignmentRole) {
        // Decided by each value's own type, not the column's, so one column can hold cells aligned
        // either way.
        const bool number = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < titles_.size())
        return titles_.at(section);
    if (orientation == Qt::Vertical && role == Qt::DecorationRole && section == indicatorRow_)
        return indicatorMark();
    return {};
}
