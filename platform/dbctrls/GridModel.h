#pragma once
// The rows a grid shows right now: a window onto the dataset, never the whole result.
#include "db/ResultCursor.h"
#include <QAbstractTableModel>
#include <functional>
#include <optional>

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    enum class Indicator { Browse, Edit, Insert };

    // New fields: the visible ones become the columns, and columns and rows start over, with
    // the rows first shown, if known, in one go.
    void SetFields(const std::vector<TField>& fields, std::vector<ResultCursor::Row> rows = {});
    // The rows now in view, the first of them at dataset index top.
    void SetWindow(qint64 top, std::vector<ResultCursor::Row> rows);
    // The window row the row indicator marks (-1 for none) and what it shows. The rows whose
    // mark changed are told through indicatorChanged, not headerDataChanged: a view lays all its
    // items out again on that signal, while a mark changes no size.
    void SetIndicator(int row, Indicator kind);
    int IndicatorRow() const { return indicatorRow_; }
    Indicator IndicatorKind() const { return indicator_; }

    // The text a cell shows. A NULL shows as "NULL", drawn in the placeholder colour so that it
    // is never taken for that text; the cells of a new row not yet written show nothing, as
    // they hold no values yet.
    const QString& DisplayText(int row, int column) const;
    bool ShowsNull(int row, int column) const;
    // Whether a cell shows a number (right-aligned).
    bool ShowsNumber(int row, int column) const;
    // The text of a cell that holds a number value, written out without making the cell's text
    // (a cell that is never drawn never needs it); false for any other cell, even one that
    // shows a number column's text.
    bool NumberText(int row, int column, TNumberText& number) const;
    // The field a column shows.
    int FieldOf(int column) const { return fieldOf_.at(column); }
    const TField& ColumnField(int column) const { return fields_.at(FieldOf(column)); }
    // Whether cells can be edited; the text an editor commits goes to onCommit.
    void SetEditable(bool editable) { editable_ = editable; }
    std::function<void(int column, const QString& text)> OnCommit;
    // The whole value of a cell whose row holds a preview of it (the editor needs all of it).
    std::function<QVariant(int row, int field)> WholeValue;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void indicatorChanged(int row);

private:
    bool isNumber(int field, const QVariant& value) const;
    QString accessibleDescription(int row, int column) const;
    bool isNewRow(int row) const { return row == indicatorRow_ && indicator_ == Indicator::Insert; }
    static QString shownText(const QVariant& value);
    std::vector<TField> fields_;
    std::vector<int> fieldOf_;
    qint64 top_ = 0;
    int indicatorRow_ = -1;
    Indicator indicator_ = Indicator::Browse;
    bool editable_ = false;
    std::vector<ResultCursor::Row> rows_;
    // Each cell's text once made, row by row; emptied whenever the rows change.
    mutable std::vector<std::optional<QString>> shown_;
};
