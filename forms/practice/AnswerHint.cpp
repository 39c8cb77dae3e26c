#include "practice/AnswerHint.h"
#include "sql/SqlTokens.h"

namespace AnswerHint {

QString For(const QString& statement)
{
    using SqlText::Token;
    const std::vector<Token> tokens = SqlText::Tokenize(statement);
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const bool equals = tokens[i].is(statement, "=") || tokens[i].is(statement, "==");
        const bool differs = tokens[i].is(statement, "<>") || tokens[i].is(statement, "!=");
        if (!equals && !differs)
            continue;
        const Token& next = tokens[i + 1];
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
