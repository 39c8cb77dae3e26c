#pragma once
// Text processing of statements before they reach SQLite.
#include <QString>
#include <QStringList>

namespace SqlText {

// Where each character of a rewritten text comes from in the text it was rewritten from, so
// that a place the engine names in its text can be shown in the text the user typed.
struct SourceMap {
    // One entry per character of the rewritten text, and a last one for its end: the position
    // of the source character it was made from.
    QList<qsizetype> Sources;
    // The source position of a rewritten position; -1 stays -1, and a position past the end
    // goes to the source's end.
    qsizetype SourceOf(qsizetype position) const;
};
// The map of a text rewritten by first and then by second, back to first's source.
SourceMap Chain(const SourceMap& first, const SourceMap& second);

// Scans for named parameters the way the query component does: outside text in single quotes,
// double quotes or backquotes, a colon not followed by a second colon starts a parameter whose
// name runs up to the next space, comma, semicolon, ")", CR or LF. A doubled colon stands for
// one literal colon. Returns the text with each doubled colon made single; the names found go
// to *params, where each starts (its colon) to *positions, and where each character of the text
// returned came from to *map.
QString ParseParams(const QString& sql, QStringList* params, QList<qsizetype>* positions = nullptr,
                    SourceMap* map = nullptr);

// Rewrites every "double-quoted" token into an SQL string literal, so that double quotes always
// mean a text constant. Single-quoted strings, [bracketed] and `backquoted` names and comments
// are left as they stand. An unterminated double quote is left for the engine to reject. Where
// each character of the text returned came from goes to *map: a literal's quotes to the double
// quotes they replace, a doubled quote inside it to the character it doubles.
QString QuoteConstants(const QString& sql, SourceMap* map = nullptr);

}  // namespace SqlText
