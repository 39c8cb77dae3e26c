#include "practice/TaskSet.h"
#include "sql/SqlTokens.h"

bool PracticeTask::IsChange() const
{
    return ChangesRows(Expected);
}

bool ChangesRows(const QString& statement)
{
    // The lexer skips spaces and comments, so a leading comment does not hide the keyword.
    const std::vector<SqlText::Token> tokens = SqlText::Tokenize(statement);
    if (tokens.empty() || tokens.front().kind != SqlText::Token::Word)
        return false;
    // After common tables (WITH name AS (...), ...) the statement's own keyword is the first
    // word outside their brackets that can begin one.
    const bool with = tokens.front().is(statement, "with");
    int depth = 0;
    for (const SqlText::Token& token : tokens) {
        if (token.kind == SqlText::Token::Symbol) {
            depth += token.is(statement, "(") ? 1 : token.is(statement, ")") ? -1 : 0;
            continue;
        }
        if (depth > 0 || token.kind != SqlText::Token::Word)
            continue;
        if (token.isWordAmong(statement, {"delete", "insert", "update", "replace"}))
            return true;
        if (!with || token.isWordAmong(statement, {"select", "values"}))
            return false;
    }
    return false;
}
