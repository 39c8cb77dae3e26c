// The parameter check: any text, with or without parameters, never crashes, and only doubled
// colons are changed; every character leads back to where it came from, and every parameter
// to its colon.
#include "FuzzInput.h"
#include "sql/SqlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = FuzzText(data, size);
    QStringList params;
    QList<qsizetype> positions;
    SqlText::SourceMap map;
    const QString out = SqlText::ParseParams(sql, &params, &positions, &map);
    FuzzCheckMap(sql, out, map, false);
    FuzzCheck(positions.size() == params.size(), "a parameter without its place");
    for (qsizetype i = 0; i < positions.size(); ++i)
        FuzzCheck(sql.mid(positions[i], params[i].size() + 1) == u':' + params[i], "a parameter's place is not its colon");
    FuzzCheck(out.size() <= sql.size(), "the text grew");
    if (!sql.contains(QStringLiteral("::")))
        FuzzCheck(out == sql, "text without doubled colons changed");
    for (const QString& p : params)
        FuzzCheck(sql.contains(p), "a parameter name that is not in the text");
    return 0;
}
