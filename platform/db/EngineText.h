#pragma once
// The dialect's steps from a query component's text to the engine's statement.
#include "db/DB.h"
#include "sql/SqlText.h"
#include <QString>

// The text for the engine: the parameter check (when paramCheck) and the double-quote rewrite,
// what any statement of the user's, or a task's, goes through before it is prepared. Map leads
// each of its characters back to the text it was made from.
struct EngineText {
    QString Text;
    SqlText::SourceMap Map;
    // A fault the engine found in Text, placed in the source text instead.
    void PlaceInLines(EDatabaseError& error) const;
};

// Throws EDatabaseError, with the parameter's place, when the text names a parameter.
EngineText ToEngineText(const QString& text, bool paramCheck = true);
inline QString EngineStatementText(const QString& text, bool paramCheck = true)
{
    return ToEngineText(text, paramCheck).Text;
}
