/*
 * Swaps the linked query, signalling only when it really differs.
 */
#include "db/DataSource.h"
#include "db/DBTables.h"

void TDataSource::SetDataSet(TQuery* dataSet)
{
    if (dataSet_ == dataSet)
        return;
    dataSet_ = dataSet;
    emit DataSetChanged();
}
