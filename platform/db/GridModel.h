#pragma once
// The rows a grid shows right now: a window onto the dataset, never the whole result.
#include "db/ResultCursor.h"
#include <QAbstractTableModel>
#include <QStringList>

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // New fields: columns and rows start over.
    void SetFields(const QStringList& titles);
    // The rows now in view, the first of them at dataset index top.
    void SetWindow(qint64 top, std::vector<ResultCursor::Row> rows);
    // The window row the row indicator marks, -1 for none.
    void SetIndicatorRow(int row);

    static QString DisplayText(const QVariant& value);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList titles_;
    qint64 top_ = 0;
    int indicatorRow_ = -1;
    std::vector<ResultCursor::Row> rows_;
};
