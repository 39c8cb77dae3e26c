#pragma once
// Text processing of statements before they reach SQLite.
#include <QString>
#include <QStringList>

namespace SqlText {

// Scans for named parameters the way the query component does: outside text in single quotes,
// double quotes or backquotes, a colon not followed by a second colon starts a parameter whose
// name runs up to the next space, comma, semicolon, ")", CR or LF. A doubled colon stands for
// one literal colon. Returns the text with each doubled colon made single; the names found go
// to *params.
QString ParseParams(const QString& sql, QStringList* params);

// Rewrites every "double-quoted" token into an SQL string literal, so that double quotes always
// mean a text constant. Single-quoted strings, [bracketed] and `backquoted` names and comments
// are left as they stand. An unterminated double quote is left for the engine to reject.
QString QuoteConstants(const QString& sql);

}  // namespace SqlText
