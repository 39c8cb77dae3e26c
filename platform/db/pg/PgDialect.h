#pragma once
// The program's dialect on PostgreSQL: statement text as the user writes it, read the way
// PostgreSQL's lexer reads it (standard and E'…' strings, $tag$…$tag$ bodies, nested /* */
// comments), made into what the server runs. Needs no connection.
#include "sql/SqlText.h"
#include <QString>

namespace PgDialect {

// Every "double-quoted" token becomes a standard string literal (only a single quote doubles:
// the session keeps standard_conforming_strings on, so a backslash stands for itself), and a
// [bracketed] or `backquoted` name becomes a "quoted" identifier. A bracket right after a name,
// ")" or "]", or after ARRAY, is a subscript and stays. Strings, dollar-quoted bodies and
// comments are left as they stand; an unterminated quote is left for the server to reject. A
// space goes before a new quote that follows a letter or &, so that no prefixed literal forms.
// Where each character of the result came from goes to *map.
QString ToPostgres(const QString& sql, SqlText::SourceMap* map = nullptr);

// What a query component's text goes through before the server sees it: the component's
// parameter scan (when paramCheck; a :name throws EDatabaseError with its place) and then
// ToPostgres; *map leads back to text.
QString StatementText(const QString& text, bool paramCheck = true, SqlText::SourceMap* map = nullptr);

// Where the first $n parameter starts in server text, or -1 if there is none.
qsizetype ParameterAt(const QString& sql);
// Where the first token after the end of the first statement starts (a second statement), or
// -1: trailing semicolons, spaces and comments are not a statement.
qsizetype SecondStatementAt(const QString& sql);
// Whether the text holds no statement at all: only spaces, comments and semicolons.
bool IsEmptyStatement(const QString& sql);

}  // namespace PgDialect
