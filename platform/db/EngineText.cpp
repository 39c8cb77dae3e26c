/*
 * Makes the engine's statement in two rewrites, first the parameter check and then the quoted
 * constants, and joins their position maps so that a fault placed in the final text leads back to
 * the text passed in.
 */
#include "db/EngineText.h"

EngineText ToEngineText(const QString& text, bool paramCheck)
{
    EngineText engine;
    QString checked = text;
    SqlText::SourceMap params;
    if (paramCheck) {
        QStringList names;
        QList<qsizetype> positions;
        checked = SqlText::ParseParams(text, &names, &positions, &params);
        if (!names.isEmpty())
            throw EDatabaseError(QStringLiteral("No value for parameter '%1'").arg(names.first()), positions.first());
    }
    SqlText::SourceMap quotes;
    engine.Text = SqlText::QuoteConstants(checked, &quotes);
    // Without the check params is never filled, so quotes alone leads back.
    engine.Map = paramCheck ? SqlText::Chain(params, quotes) : quotes;
    return engine;
}

void EngineText::PlaceInLines(EDatabaseError& error) const
{
    error.Offset = Map.SourceOf(error.Offset);
}
