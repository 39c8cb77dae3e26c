/*
 * Rewrites statement text in single left-to-right scans while recording where each output
 * character came from. Both scans ask RunAt whether a quoted run or comment starts at the current
 * position and step over it whole, so nothing inside is mistaken for syntax. They write through a
 * MappedWriter, and the resulting maps can be joined with Chain when one rewrite is fed to the
 * other.
 */
#include "sql/SqlText.h"
#include "sql/MappedWriter.h"
#include "sql/SqlTokens.h"
#include <algorithm>

namespace SqlText {

namespace {

bool endsParamName(QChar c)
{
    return c == u' ' || c == u',' || c == u';' || c == u')' || c == u'\r' || c == u'\n';
}

}  // namespace

qsizetype SourceMap::SourceOf(qsizetype position) const
{
    // An empty map acts as the identity, so a text that was never rewritten needs no special case.
    if (position < 0 || Sources.isEmpty())
        return position;
    return Sources[std::min(position, Sources.size() - 1)];
}

SourceMap Chain(const SourceMap& first, const SourceMap& second)
{
    SourceMap chained;
    chained.Sources.reserve(second.Sources.size());
    // Entries of second are positions in the middle text, which is what first maps from; the order
    // of the arguments therefore matters.
    for (qsizetype middle : second.Sources)
        chained.Sources.append(first.SourceOf(middle));
    return chained;
}

QString ParseParams(const QString& sql, QStringList* params, QList<qsizetype>* positions, SourceMap* map)
{
    MappedWriter out(sql, map);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // The parameter rule knows quotes only: a colon in brackets or a comment counts.
        if (const Run run = RunAt(sql, i, {.brackets = false, .comments = false}); run.kind == Run::Quoted) {
            out.Copy(i, run.end);
            i = run.end;
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            out.Put(u':', i);
            i += 2;
        } else if (c == u':') {
            // Only the listed characters end a name: ":a+1 " gives the name "a+1", and a colon
            // directly before a space gives an empty name.
            qsizetype end = i + 1;
            while (end < n && !endsParamName(sql[end]))
                ++end;
            if (params)
                params->append(sql.mid(i + 1, end - i - 1));
            // A position in the incoming text, not in the returned one, which is shorter by one
            // for each doubled colon before it.
            if (positions)
                positions->append(i);
            out.Copy(i, end);
            i = end;
        } else {
            out.Put(c, i);
            ++i;
        }
    }
    return out.Finish();
}

QString QuoteConstants(const QString& sql, SourceMap* map)
{
    MappedWriter out(sql, map);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const Run run = RunAt(sql, i);
        if (run.kind == Run::Quoted && sql[i] == u'"') {
            if (!run.closed) {
                out.Copy(i, n);
                break;
            }
            // The constant, reading "" as one double quote, as an SQL string literal.
            const qsizetype close = run.end - 1;
            // For example "it's" becomes 'it''s', and "a""b" becomes 'a"b'.
            out.Put(u'\'', i);
            for (qsizetype j = i + 1; j < close; ++j) {
                if (sql[j] == u'\'')
                    out.Put(u'\'', j);  // doubled in the literal
                out.Put(sql[j], j);
                if (sql[j] == u'"')
                    ++j;  // "" stands for one
            }
            out.Put(u'\'', close);
            i = run.end;
        } else if (run.kind != Run::None) {
            out.Copy(i, run.end);  // other quoted runs and comments stay as they are
            i = run.end;
        } else {
            out.Put(sql[i], i);
            ++i;
        }
    }
    return out.Finish();
}

}  // namespace SqlText
