// The PostgreSQL rewrite: any text never crashes, text without double quotes, brackets or
// backquotes stays as it is, a second pass over text without brackets or backquotes changes
// nothing more, and the map follows the text in order back to its source.
#include "FuzzInput.h"
#include "db/pg/PgDialect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = FuzzText(data, size);
    SqlText::SourceMap map;
    const QString once = PgDialect::ToPostgres(sql, &map);
    const bool names = sql.contains(u'[') || sql.contains(u'`');
    if (!names && !sql.contains(u'"'))
        FuzzCheck(once == sql, "text without quotes to rewrite changed");
    if (!names)
        FuzzCheck(PgDialect::ToPostgres(once) == once, "a second pass changed the text");
    FuzzCheck(map.Sources.size() == once.size() + 1 && map.Sources.last() == sql.size(), "the map does not cover the text");
    for (qsizetype k = 0; k < once.size(); ++k) {
        const qsizetype from = map.Sources[k];
        FuzzCheck(from >= 0 && from < sql.size() && from <= map.Sources[k + 1], "the map leaves the text or goes back");
    }
    PgDialect::ParameterAt(once);
    PgDialect::SecondStatementAt(once);
    PgDialect::IsEmptyStatement(once);
    return 0;
}
