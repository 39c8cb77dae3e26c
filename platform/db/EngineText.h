#pragma once
// The dialect's steps from a query component's text to the engine's statement.
#include "db/DB.h"
#include "sql/SqlText.h"
#include <QString>

// The text for the engine: the parameter check (when paramCheck) and the engine's rewrite of
// double-quoted constants, what any statement of the user's, or a task's, goes through before
// it is prepared. Map leads each of its characters back to the text it was made from.
struct EngineText {
    QString Text;
    SqlText::SourceMap Map;
    // A fault the engine found in Text, placed in the source text instead.
    void PlaceInLines(EDatabaseError& error) const { error.Offset = Map.SourceOf(error.Offset); }
};

// rewrite: one engine's dialect, SQLite's by default. Throws EDatabaseError, with the
// parameter's place, when the text names a parameter. Inline: each engine's own files use it.
using DialectRewrite = QString (*)(const QString& sql, SqlText::SourceMap* map);
inline EngineText ToEngineText(const QString& text, bool paramCheck = true, DialectRewrite rewrite = &SqlText::QuoteConstants)
{
    EngineText engine;
    QString checked = text;
    SqlText::SourceMap params;
    if (paramCheck) {
        QStringList names;
        QList<qsizetype> positions;
        checked = SqlText::ParseParams(text, &names, &positions, &params);
        if (!names.isEmpty()) {
            EDatabaseError error(TErrorKind::Parameter, QStringLiteral("Příkaz obsahuje parametr „%1“ bez hodnoty").arg(names.first()),
                                 positions.first());
            error.Name = names.first();
            throw error;
        }
    }
    SqlText::SourceMap quotes;
    engine.Text = rewrite(checked, &quotes);
    engine.Map = paramCheck ? SqlText::Chain(params, quotes) : quotes;
    return engine;
}

inline QString EngineStatementText(const QString& text, bool paramCheck = true)
{
    return ToEngineText(text, paramCheck).Text;
}
