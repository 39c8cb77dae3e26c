// The parameter check: any text, with or without parameters, never crashes, and only doubled
// colons are changed.
#include "FuzzInput.h"
#include "sql/SqlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = FuzzText(data, size);
    QStringList params;
    const QString out = SqlText::ParseParams(sql, &params);
    FuzzCheck(out.size() <= sql.size(), "the text grew");
    if (!sql.contains(QStringLiteral("::")))
        FuzzCheck(out == sql, "text without doubled colons changed");
    for (const QString& p : params)
        FuzzCheck(sql.contains(p), "a parameter name that is not in the text");
    return 0;
}
