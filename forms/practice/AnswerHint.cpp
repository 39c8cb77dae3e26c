/*
 * Looks for comparisons with null, and for = or <> against a text holding "%", by walking the
 * statement's tokens rather than its characters, so an operator inside a text constant is not
 * mistaken for one.
 */
#include "practice/AnswerHint.h"
#include "sql/SqlTokens.h"

namespace AnswerHint {

QString For(const QString& statement)
{
    using SqlText::Token;
    const std::vector<Token> tokens = SqlText::Tokenize(statement);
    auto is = [&](size_t i, const char* symbol) { return i < tokens.size() && tokens[i].is(statement, symbol); };
    for (size_t i = 0; i < tokens.size(); ++i) {
        // Symbols come one character a token: <> and != are two, == too.
        const bool differs = (is(i, "<") && is(i + 1, ">")) || (is(i, "!") && is(i + 1, "="));
        // An "=" that ends <=, >=, != or == is not a comparison of its own, so "vek >= 18" is
        // passed over.
        const bool equals = is(i, "=") && !(i > 0 && (is(i - 1, "<") || is(i - 1, ">") || is(i - 1, "!") || is(i - 1, "=")));
        if (!equals && !differs)
            continue;
        // Index of the operand: one past a single "=", two past "<>", "!=" or "==".
        const size_t after = differs || is(i + 1, "=") ? i + 2 : i + 1;
        // The statement ends with the operator, so there is nothing to judge.
        if (after >= tokens.size())
            break;
        const Token& next = tokens[after];
        // The first match returns, so a statement with several slips gets one hint.
        if (next.is(statement, "null"))
            return equals ? QStringLiteral("Tip: podmínka „= null“ neplatí pro žádný řádek, ani pro ten bez hodnoty."
                                           " Chybějící hodnotu najde „is null“.")
                          : QStringLiteral("Tip: podmínka „<> null“ neplatí pro žádný řádek. Vyplněnou hodnotu"
                                           " najde „is not null“.");
        // Double quotes are a text constant too where no column has that name.
        if ((next.kind == Token::String || next.kind == Token::QuotedName) && next.text(statement).contains(u'%'))
            return QStringLiteral("Tip: znak %1 zastupuje libovolný text jen ve vzoru za „like“; se znaménkem %2"
                                  " se hledá text, který znak %1 opravdu obsahuje.")
                .arg(QStringLiteral("„%“"), equals ? QStringLiteral("„=“") : QStringLiteral("„<>“"));
    }
    return {};
}

}  // namespace AnswerHint
