#include "db/EngineText.h"
#include "db/DB.h"
#include "sql/SqlText.h"

QString EngineStatementText(const QString& text, bool paramCheck)
{
    QString engine = text;
    if (paramCheck) {
        QStringList params;
        engine = SqlText::ParseParams(text, &params);
        if (!params.isEmpty())
            throw EDatabaseError(QStringLiteral("No value for parameter '%1'").arg(params.first()));
    }
    return SqlText::QuoteConstants(engine);
}
