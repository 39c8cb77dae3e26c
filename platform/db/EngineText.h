#pragma once
// The dialect's steps from a query component's text to the engine's statement.
#include <QString>

// The parameter check (when paramCheck) and the double-quote rewrite: what any statement of
// the user's, or a task's, goes through before it is prepared. Throws EDatabaseError when the
// text names a parameter.
QString EngineStatementText(const QString& text, bool paramCheck = true);
