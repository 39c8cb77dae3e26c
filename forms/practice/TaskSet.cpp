#include "practice/TaskSet.h"
#include "sql/SqlTokens.h"

bool PracticeTask::IsChange() const
{
    // The lexer skips spaces and comments, so a leading comment does not hide the keyword.
    const std::vector<SqlText::Token> tokens = SqlText::Tokenize(Expected);
    if (tokens.empty() || tokens.front().kind != SqlText::Token::Word)
        return false;
    const SqlText::Token& first = tokens.front();
    for (const char* keyword : {"delete", "insert", "update", "replace"})
        if (first.is(Expected, keyword))
            return true;
    return false;
}
