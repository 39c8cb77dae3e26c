/*
 * Finds the known word nearest to a typed one by counting edits between their plain forms, without
 * case and accents. NearestWord reduces both words with plainLetters, measures them with
 * editDistance and returns the candidate in its own spelling.
 */
#include "practice/NearWords.h"
#include <algorithm>
#include <vector>

namespace {

// Letters compared without case and Czech accents: jméno, Jmeno and JMENO are the same.
QString plainLetters(const QString& word)
{
    // Decomposition splits é into e and a separate accent, which is then dropped.
    QString plain;
    for (QChar c : word.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            plain += c.toLower();
    return plain;
}

// Edits (insertion, deletion, change, or swapping two neighbours) that turn a into b.
int editDistance(const QString& a, const QString& b)
{
    const qsizetype n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (qsizetype i = 0; i <= n; ++i)
        d[i][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][j] = int(j);
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap counts once: "form" to "from" is 1, not two changes.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

}  // namespace

std::optional<QString> NearestWord(const QString& typed, const QStringList& candidates, bool oneSlipOnly)
{
    const QString plain = plainLetters(typed);
    const int allowed = oneSlipOnly || plain.size() < 5 ? 1 : 2;
    std::optional<QString> best;
    // One above the limit, so candidates too far away never win; on a tie the earlier one stays.
    int bestDistance = allowed + 1;
    for (const QString& candidate : candidates) {
        if (candidate == typed)
            continue;
        const int distance = editDistance(plain, plainLetters(candidate));
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

