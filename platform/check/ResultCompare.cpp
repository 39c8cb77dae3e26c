#include "check/ResultCompare.h"
#include <QHash>
#include <algorithm>
#include <bitset>
#include <limits>

using namespace RowDigest;

namespace {

// A second pass keeps at most this many rows of each side at once; partitions that differ
// beyond it are looked at in further passes.
constexpr qint64 RowsPerPass = 50000;
// Rows left over after matching equal ones exactly are matched within the tolerance, each
// against each, up to this many on either side.
constexpr int ToleranceMatches = 2000;

struct Pass1 {
    Pass1(int columns) : answer(columns), expected(columns) {}
    ResultDigest answer;
    ResultDigest expected;
    bool orderBroken = false;
};

using Values = std::vector<CheckedValue>;

quint64 keyOf(const Values& values, const ResultOrder& order, const RowHasher& row)
{
    if (order.keys.empty())
        return row.Fine();
    quint64 key = 0;
    for (size_t k = 0; k < order.keys.size(); ++k)
        key += Mix(KeyHash(values[order.keys[k]], order.collations[k]) + quint64(k + 1) * 0x9E3779B97F4A7C15ull);
    return key;
}

// Both statements stepped side by side: each row goes into its side's digest, and where the
// expected rows sort, each run of rows tied on the keys must meet, at the same places in the
// answer, rows with the same digest.
Pass1 digestBoth(CheckedRows& answer, CheckedRows& expected, int columns, const ResultOrder& order)
{
    Pass1 pass(columns);
    Values answerRow;
    Values expectedRow;
    RowHasher a(columns);
    RowHasher e(columns);
    quint64 groupKey = 0;
    quint64 groupExpected = 0;
    quint64 groupAnswer = 0;
    bool inGroup = false;
    answer.Rewind();
    expected.Rewind();
    bool answerRows = true;
    bool expectedRows = true;
    while (answerRows || expectedRows) {
        if (expectedRows && (expectedRows = expected.NextValues(expectedRow))) {
            e.Hash(expectedRow);
            pass.expected.Add(e);
            if (order.sorted) {
                const quint64 key = keyOf(expectedRow, order, e);
                if (inGroup && key != groupKey) {
                    pass.orderBroken |= groupExpected != groupAnswer;
                    groupExpected = groupAnswer = 0;
                }
                groupKey = key;
                inGroup = true;
                groupExpected += e.Fine();
            }
        }
        if (answerRows && (answerRows = answer.NextValues(answerRow))) {
            a.Hash(answerRow);
            pass.answer.Add(a);
            groupAnswer += a.Fine();
        }
    }
    if (order.sorted)
        pass.orderBroken |= groupExpected != groupAnswer;
    return pass;
}

// Distinct rows of one side in the partitions looked at, with how often each came.
struct Kept {
    TRow row;
    qint64 count = 0;
    qint64 first = 0;  // where it first came in its result
    quint64 partition = 0;  // its partition hash: rows equal within the tolerance nearly always share it
};
using KeptRows = QHash<quint64, Kept>;

// Counts the stream's current row (hashed into h, the index-th of its result) in kept, decoding
// it only when it is a new row; false when it is and kept holds RowsPerPass already.
bool keep(KeptRows& kept, const RowHasher& h, CheckedRows& rows, int columns, qint64 index)
{
    if (auto it = kept.find(h.Fine()); it != kept.end()) {
        ++it->count;
        return true;
    }
    if (kept.size() >= RowsPerPass)
        return false;
    TRow row;
    rows.Current(row);
    row.resize(columns);
    kept.insert(h.Fine(), Kept{std::move(row), 1, index, h.Partition()});
    return true;
}

void collect(CheckedRows& rows, int columns, const std::bitset<ResultDigest::Partitions>& wanted, KeptRows& kept)
{
    RowHasher h(columns);
    Values row;
    rows.Rewind();
    for (qint64 index = 0; rows.NextValues(row); ++index) {
        h.Hash(row);
        if (wanted[ResultDigest::PartitionOf(h.Partition())])
            keep(kept, h, rows, columns, index);
    }
}

std::vector<Kept*> leftOver(KeptRows& rows)
{
    std::vector<Kept*> left;
    for (Kept& k : rows)
        if (k.count > 0)
            left.push_back(&k);
    std::sort(left.begin(), left.end(), [](const Kept* x, const Kept* y) { return x->first < y->first; });
    return left;
}

// Cancels the rows both sides hold, exactly and then within the tolerance; what is left of
// the answer's rows, or else of the expected ones, is the example.
AnswerDifference matchKept(KeptRows& answer, KeptRows& expected)
{
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        auto other = expected.find(it.key());
        if (other != expected.end() && RowsEqual(it->row, other->row)) {
            const qint64 both = std::min(it->count, other->count);
            it->count -= both;
            other->count -= both;
        }
    }
    std::vector<Kept*> extra = leftOver(answer);
    std::vector<Kept*> missing = leftOver(expected);
    auto cancel = [](Kept* x, Kept* y) {
        if (x->count > 0 && y->count > 0 && RowsEqual(x->row, y->row)) {
            const qint64 both = std::min(x->count, y->count);
            x->count -= both;
            y->count -= both;
        }
    };
    // Within the tolerance: first among rows of the same partition hash, then each against
    // each of the few left.
    QHash<quint64, std::vector<Kept*>> byPartition;
    for (Kept* k : missing)
        byPartition[k->partition].push_back(k);
    for (Kept* x : extra)
        for (Kept* y : byPartition.value(x->partition))
            cancel(x, y);
    std::erase_if(extra, [](const Kept* k) { return k->count == 0; });
    std::erase_if(missing, [](const Kept* k) { return k->count == 0; });
    for (size_t i = 0; i < extra.size() && i < size_t(ToleranceMatches); ++i)
        for (size_t j = 0; j < missing.size() && j < size_t(ToleranceMatches) && extra[i]->count > 0; ++j)
            cancel(extra[i], missing[j]);
    AnswerDifference d;
    for (const Kept* k : extra)
        if (k->count > 0) {
            d.What = AnswerDifference::Kind::ExtraRow;
            // Equal rows share a partition: if the expected side holds it, it was kept too.
            d.Repeated =
                std::any_of(expected.begin(), expected.end(), [&](const Kept& e) { return RowsEqual(e.row, k->row); });
            d.Example = k->row;
            return d;
        }
    for (const Kept* k : missing)
        if (k->count > 0) {
            d.What = AnswerDifference::Kind::MissingRow;
            d.Example = k->row;
            return d;
        }
    return d;
}

// Looks at the partitions whose digests differ, a pass of at most RowsPerPass rows a side at a
// time, until one holds a row only one side has: None when the rows were equal within the
// tolerance after all.
AnswerDifference findExample(CheckedRows& answer, CheckedRows& expected, int columns, const Pass1& pass, int passes)
{
    std::vector<int> differ;
    for (int p = 0; p < ResultDigest::Partitions; ++p)
        if (!pass.answer.SamePartition(pass.expected, p))
            differ.push_back(p);
    size_t next = 0;
    while (next < differ.size() && passes-- > 0) {
        std::bitset<ResultDigest::Partitions> wanted;
        qint64 rows = 0;
        do {
            const int p = differ[next++];
            wanted.set(p);
            rows += std::max(pass.answer.Count(p), pass.expected.Count(p));
        } while (next < differ.size()
                 && rows + std::max(pass.answer.Count(differ[next]), pass.expected.Count(differ[next])) <= RowsPerPass);
        KeptRows keptAnswer;
        KeptRows keptExpected;
        collect(answer, columns, wanted, keptAnswer);
        collect(expected, columns, wanted, keptExpected);
        AnswerDifference d = matchKept(keptAnswer, keptExpected);
        if (d.What != AnswerDifference::Kind::None)
            return d;
    }
    return {};
}

// The order check again, for rows found equal only within the tolerance: their hashes may
// differ, so each run of tied expected rows is matched with the answer's rows at the same
// places row by row, one run at a time. A run longer than a pass keeps is taken as in order.
bool orderHoldsWithinTolerance(CheckedRows& answer, CheckedRows& expected, int columns, const ResultOrder& order)
{
    Values answerRow;
    Values expectedRow;
    RowHasher a(columns);
    RowHasher e(columns);
    KeptRows runAnswer;
    KeptRows runExpected;
    bool tooLong = false;
    auto runMatches = [&] {
        const bool matches = tooLong || matchKept(runAnswer, runExpected).What == AnswerDifference::Kind::None;
        runAnswer.clear();
        runExpected.clear();
        tooLong = false;
        return matches;
    };
    answer.Rewind();
    expected.Rewind();
    quint64 runKey = 0;
    for (qint64 index = 0; expected.NextValues(expectedRow); ++index) {
        if (!answer.NextValues(answerRow))
            return false;
        e.Hash(expectedRow);
        a.Hash(answerRow);
        const quint64 key = keyOf(expectedRow, order, e);
        if (index > 0 && key != runKey && !runMatches())
            return false;
        runKey = key;
        tooLong |= !keep(runExpected, e, expected, columns, index);
        tooLong |= !keep(runAnswer, a, answer, columns, index);
    }
    answer.Rewind();  // holds no row of its read any more
    return runMatches();
}

// The one column without which the rows of both sides agree, or -1; a column that held reals
// only when withReals, as its values may be equal within the tolerance with hashes apart.
int columnApart(const Pass1& pass, int columns, bool withReals)
{
    for (int c = 0; columns > 1 && c < columns; ++c)
        if (pass.answer.SameWithout(pass.expected, c) && (withReals || (!pass.answer.Reals(c) && !pass.expected.Reals(c))))
            return c;
    return -1;
}

}  // namespace

AnswerDifference CompareRows(CheckedRows& answer, CheckedRows& expected, int columns, const ResultOrder& order)
{
    using Kind = AnswerDifference::Kind;
    const Pass1 pass = digestBoth(answer, expected, columns, order);
    AnswerDifference d;
    d.Rows = pass.answer.Count();
    d.ExpectedRows = pass.expected.Count();
    bool same = d.Rows == d.ExpectedRows;
    for (int p = 0; p < ResultDigest::Partitions && same; ++p)
        same = pass.answer.SamePartition(pass.expected, p);
    if (!same) {
        if (d.Rows != d.ExpectedRows) {
            // A row that should not be there says more than the counts; one pass looks for it.
            // A row the answer lacks would give away a row of the expected result.
            const AnswerDifference example = findExample(answer, expected, columns, pass, 1);
            if (example.What == Kind::ExtraRow) {
                d.What = example.What;
                d.Example = example.Example;
                d.Repeated = example.Repeated;
            } else {
                d.What = Kind::RowCount;
            }
            return d;
        }
        // The rows agree but for one column, and its values cannot be equal within the
        // tolerance with their hashes apart: told without a second pass.
        if (const int c = columnApart(pass, columns, false); c >= 0) {
            d.What = Kind::ColumnValues;
            d.Column = c;
            return d;
        }
        const AnswerDifference example = findExample(answer, expected, columns, pass, std::numeric_limits<int>::max());
        if (example.What != Kind::None) {
            // Rows that agree but for one column say more, and give less away, than one row.
            if (const int c = columnApart(pass, columns, true); c >= 0) {
                d.What = Kind::ColumnValues;
                d.Column = c;
                return d;
            }
            d.What = example.What;
            d.Example = example.Example;
            d.Repeated = example.Repeated;
            return d;
        }
    }
    // Where the rows were equal only within the tolerance, the digests of tied runs may
    // differ for rows in order.
    if (pass.orderBroken && (same || !orderHoldsWithinTolerance(answer, expected, columns, order)))
        d.What = Kind::Order;
    return d;
}
