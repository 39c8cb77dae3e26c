#include "dbctrls/GridCopy.h"
#include "db/DBTables.h"
#include "dbctrls/CellText.h"

namespace {
// One cell of a tab-separated line.
void appendCell(QString& line, QString text)
{
    JoinLines(text);
    if (text.contains(u'\t'))
        text.replace(u'\t', u' ');
    line += text;
}
}  // namespace

QString CopiedCellText(TQuery& ds, qint64 row, int field)
{
    const ResultCursor::Row values = ds.WholeRow(row);
    return field < values.size() ? FieldDisplayText(values[field]) : QString();
}

QString CopiedRowsText(TQuery& ds, const std::vector<int>& fields)
{
    QString text;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += u'\t';
        appendCell(text, ds.Fields(fields[i]).FieldName);
    }
    text += u'\n';
    // Rows with long values are read whole, one at a time; the others come as the grid has them.
    for (qint64 r = 0;; ++r) {
        const ResultCursor::Row values = ds.WholeRow(r);
        if (values.isEmpty())
            break;
        if (r == ds.RecNo() && ds.UntouchedNewRow())
            continue;  // a new row nobody typed into is not in the result
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                text += u'\t';
            const int field = fields[i];
            if (field >= values.size())
                continue;
            if (TNumberText number; FieldNumberText(values[field], number))
                text += QLatin1StringView(number.View().data(), number.View().size());
            else
                appendCell(text, FieldDisplayText(values[field]));
        }
        text += u'\n';
    }
    return text;
}
