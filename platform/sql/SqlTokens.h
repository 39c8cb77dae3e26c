#pragma once
// The one lexer of statement text: where quoted runs and comments begin and end, and the text
// split into tokens the way SQLite reads it, skipping spaces and comments. The parameter scan,
// the double-quote rewrite and the live-shape check all read text through it.
#include <QString>
#include <initializer_list>
#include <vector>

namespace SqlText {

// A piece of text read as a whole: a run quoted by '…', "…", `…` or […] (a doubled closing
// quote, except ], stands for itself inside it), or a comment (-- to the end of the line, or
// /* … */).
struct Run {
    enum Kind { None, Quoted, Comment };
    Kind kind = None;
    qsizetype end = 0;    // just past the run; the end of the text if it never closes
    bool closed = false;  // it reached its closing mark
};
// Which pieces a reader recognises: all of them by default.
struct LexRules {
    bool brackets = true;
    bool comments = true;
};
// The run that starts at i, or one of kind None if none does.
Run RunAt(const QString& sql, qsizetype i, LexRules rules = {});

struct Token {
    enum Kind { Word, QuotedName, String, Number, Symbol };
    Kind kind;
    qsizetype pos;  // where the token starts in the text
    qsizetype len;
    QStringView text(const QString& sql) const { return QStringView(sql).mid(pos, len); }
    bool is(const QString& sql, const char* keywordOrSymbol) const;  // case-insensitive
    // Whether it is a Word among words, told case-insensitively.
    bool isWordAmong(const QString& sql, std::initializer_list<const char*> words) const;
};

std::vector<Token> Tokenize(const QString& sql);

// The name a Word or QuotedName token stands for: [x], `x` and "x" unquoted.
QString NameOf(const QString& sql, const Token& token);

// The name quoted for SQL: "x" with inner double quotes doubled.
QString QuoteName(const QString& name);

}  // namespace SqlText
