// The double-quote rewrite: any text never crashes, a second pass changes nothing more, and
// text without double quotes stays as it is; every character leads back to where it came from.
#include "FuzzInput.h"
#include "sql/SqlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = FuzzText(data, size);
    const QString once = SqlText::QuoteConstants(sql);
    if (!sql.contains(u'"'))
        FuzzCheck(once == sql, "text without double quotes changed");
    FuzzCheck(SqlText::QuoteConstants(once) == once, "a second pass changed the text");
    SqlText::SourceMap map;
    FuzzCheck(SqlText::QuoteConstants(sql, &map) == once, "the map changed the text");
    FuzzCheckMap(sql, once, map, true);
    return 0;
}
