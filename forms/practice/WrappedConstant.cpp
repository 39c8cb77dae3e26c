#include "practice/WrappedConstant.h"
#include "sql/SqlTokens.h"
#include "toolkit/StdCtrls.h"
#include <algorithm>

std::optional<TWrappedConstant> ConstantBrokenByWrap(const TMemo& box)
{
    const QList<TMemo::DisplayedLine> lines = box.DisplayedLines();
    const QString own = box.toPlainText();
    // The lines as the engine gets them, and where each begins among them.
    QString handedOver;
    QList<qsizetype> starts;
    for (const TMemo::DisplayedLine& line : lines) {
        starts.append(handedOver.size());
        handedOver += QStringView(own).mid(line.Position, line.Length);
        handedOver += QStringLiteral("\r\n");
    }
    auto boxPosition = [&](qsizetype at) {
        const qsizetype line = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1;
        return lines[line].Position + int(std::min<qsizetype>(at - starts[line], lines[line].Length));
    };
    qsizetype i = 0;
    while (i < handedOver.size()) {
        const SqlText::Run run = SqlText::RunAt(handedOver, i);
        if (run.kind == SqlText::Run::None) {
            ++i;
            continue;
        }
        // An unclosed quote runs to the end, over every wrap point after it: that is a missing
        // quote, not a constant the box broke.
        const QChar quote = handedOver[i];
        if (run.kind == SqlText::Run::Quoted && run.closed && (quote == u'\'' || quote == u'"')) {
            for (qsizetype l = 1; l < lines.size(); ++l) {
                if (lines[l].Wrapped && starts[l] > i && starts[l] < run.end) {
                    const int start = boxPosition(i);
                    return TWrappedConstant{start, boxPosition(run.end - 1) + 1 - start, lines[l].Position};
                }
            }
        }
        i = run.end;
    }
    return std::nullopt;
}
