#pragma once
// Links a query to the controls that show its data.
#include <QObject>
#include <QPointer>

class TQuery;

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr) : QObject(owner) {}

    TQuery* DataSet() const { return dataSet_; }
    void SetDataSet(TQuery* dataSet);
    bool AutoEdit = true;  // typing into a control puts the current row into editing

signals:
    void DataSetChanged();

private:
    QPointer<TQuery> dataSet_;
};
