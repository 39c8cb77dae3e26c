// The live-result decision on the text alone: the tokenizer and the shape check never crash,
// tokens lie inside the text in order, and a candidate's positions are usable.
#include "FuzzInput.h"
#include "sql/LiveSelect.h"
#include "sql/SqlTokens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = FuzzText(data, size);
    qsizetype end = 0;
    for (const SqlText::Token& t : SqlText::Tokenize(sql)) {
        FuzzCheck(t.pos >= end && t.len > 0 && t.pos + t.len <= sql.size(), "a token outside the text or out of order");
        end = t.pos + t.len;
        if (t.kind == SqlText::Token::Word || t.kind == SqlText::Token::QuotedName)
            (void)SqlText::NameOf(sql, t);
    }
    const SqlText::LiveSelect s = SqlText::AnalyseSelect(sql);
    if (s.Candidate) {
        FuzzCheck(s.FromPos > 0 && s.FromPos < s.TableEndPos && s.TableEndPos <= sql.size(), "candidate positions");
        FuzzCheck(!s.Qualifier.isEmpty(), "candidate without a qualifier");  // [] names a table too
        const QString withRowId = SqlText::WithRowId(sql, s, QStringLiteral("rowid"));
        FuzzCheck(withRowId.size() > sql.size(), "rowid not added");
        FuzzCheck(SqlText::RowIdOnly(sql, s, QStringLiteral("rowid")).size() == 2, "rowid-only statements");
    } else {
        FuzzCheck(s.Reason != TReadOnlyReason::None, "refused without a reason");
    }
    return 0;
}
