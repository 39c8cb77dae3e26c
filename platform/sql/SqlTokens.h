#pragma once
// Splits statement text into tokens the way SQLite reads it, skipping spaces and comments.
#include <QString>
#include <vector>

namespace SqlText {

struct Token {
    enum Kind { Word, QuotedName, String, Number, Symbol };
    Kind kind;
    qsizetype pos;  // where the token starts in the text
    qsizetype len;
    QStringView text(const QString& sql) const { return QStringView(sql).mid(pos, len); }
    bool is(const QString& sql, const char* keywordOrSymbol) const;  // case-insensitive
};

std::vector<Token> Tokenize(const QString& sql);

// The name a Word or QuotedName token stands for: [x], `x` and "x" unquoted.
QString NameOf(const QString& sql, const Token& token);

// The name quoted for SQL: "x" with inner double quotes doubled.
QString QuoteName(const QString& name);

}  // namespace SqlText
