#include "check/ResultCompare.h"
#include "check/RowPool.h"
#include <algorithm>
#include <bitset>
#include <limits>

using namespace RowDigest;

namespace {

// The first pass keeps the rows that have not met their partner, up to this many distinct
// rows of the two sides together; a later pass keeps at most this many of each side. Partitions
// that differ beyond it are looked at in further passes.
constexpr qint64 RowsPerPass = 50000;

struct Pass1 {
    Pass1(int columns) : answer(columns), expected(columns), answerLeft(columns), expectedLeft(columns) {}
    ResultDigest answer;
    ResultDigest expected;
    bool orderBroken = false;  // by the digests of tied runs
    // The rows that met no partner, while they fit: the verdict then comes from them alone.
    RowPool answerLeft;
    RowPool expectedLeft;
    bool overflow = false;
    bool runEndedWithRowsLeft = false;
};

quint64 keyOf(const Values& values, const ResultOrder& order, const RowHasher& row)
{
    if (order.keys.empty())
        return row.Fine();
    quint64 key = 0;
    for (size_t k = 0; k < order.keys.size(); ++k)
        key += Mix(KeyHash(values[order.keys[k]], order.collations[k]) + quint64(k + 1) * 0x9E3779B97F4A7C15ull);
    return key;
}

// The stream's current row meets the other side's rows left over: it takes its partner out of
// them, or joins its own side's.
void meet(CheckedRows& rows, RowPool& own, RowPool& other, int columns, qint64 index)
{
    TRow row;
    rows.Current(row);
    row.resize(columns);
    Values values(columns);
    for (int i = 0; i < columns; ++i)
        values[i] = CheckedValueOf(row[i]);
    if (!other.Take(values))
        own.Add(std::move(row), index);
}

// Both statements stepped side by side. Rows at the same place that are equal within the
// tolerance are partners and go into both digests alike; other rows go into their side's digest
// and meet the rows left over of the other side. Where the expected rows sort, each run of rows
// tied on the keys must meet, at the same places in the answer, rows with the same digest.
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
    for (qint64 index = 0; answerRows || expectedRows; ++index) {
        expectedRows = expectedRows && expected.NextValues(expectedRow);
        answerRows = answerRows && answer.NextValues(answerRow);
        if (expectedRows) {
            e.Hash(expectedRow);
            pass.expected.Add(e);
            if (order.sorted) {
                const quint64 key = keyOf(expectedRow, order, e);
                if (inGroup && key != groupKey) {
                    pass.orderBroken |= groupExpected != groupAnswer;
                    groupExpected = groupAnswer = 0;
                    pass.runEndedWithRowsLeft |= !pass.answerLeft.Empty() || !pass.expectedLeft.Empty();
                }
                groupKey = key;
                inGroup = true;
                groupExpected += e.Fine();
            }
        }
        if (answerRows && expectedRows && RowsEqual(answerRow, expectedRow, columns)) {
            pass.answer.Add(e);
            groupAnswer += e.Fine();
            continue;
        }
        if (answerRows) {
            a.Hash(answerRow);
            pass.answer.Add(a);
            groupAnswer += a.Fine();
        }
        if (pass.overflow)
            continue;
        if (expectedRows)
            meet(expected, pass.expectedLeft, pass.answerLeft, columns, index);
        if (answerRows)
            meet(answer, pass.answerLeft, pass.expectedLeft, columns, index);
        if (pass.answerLeft.Distinct() + pass.expectedLeft.Distinct() > RowsPerPass) {
            pass.overflow = true;
            pass.answerLeft = RowPool(columns);
            pass.expectedLeft = RowPool(columns);
        }
    }
    if (order.sorted)
        pass.orderBroken |= groupExpected != groupAnswer;
    return pass;
}

// The rows both pools hold cancelled; what is left of the answer's rows, or else of the
// expected ones, is the example.
AnswerDifference matchLeft(RowPool& answer, RowPool& expected)
{
    answer.CancelWith(expected);
    AnswerDifference d;
    for (RowPool* pool : {&answer, &expected}) {
        const std::vector<const RowPool::Entry*> left = pool->Left();
        if (!left.empty()) {
            d.What = pool == &answer ? AnswerDifference::Kind::ExtraRow : AnswerDifference::Kind::MissingRow;
            d.Example = left.front()->row;
            return d;
        }
    }
    return d;
}

// The same rows with one column's values left out (made NULL).
RowPool withoutColumn(const std::vector<const RowPool::Entry*>& rows, int columns, int column)
{
    RowPool pool(columns);
    for (const RowPool::Entry* e : rows) {
        TRow row = e->row;
        row[column] = QVariant();
        pool.Add(std::move(row), e->first, e->count);
    }
    return pool;
}

// The verdict from the rows that met no partner in the first pass: the rows agree but for those.
AnswerDifference verdictOfLeft(const Pass1& pass, int columns, const ResultOrder& order)
{
    using Kind = AnswerDifference::Kind;
    AnswerDifference d;
    if (pass.answerLeft.Empty() && pass.expectedLeft.Empty()) {
        if (order.sorted && pass.runEndedWithRowsLeft)
            d.What = Kind::Order;
        return d;
    }
    const std::vector<const RowPool::Entry*> extra = pass.answerLeft.Left();
    const std::vector<const RowPool::Entry*> missing = pass.expectedLeft.Left();
    if (pass.answerLeft.Size() != pass.expectedLeft.Size()) {
        d.What = extra.empty() ? Kind::RowCount : Kind::ExtraRow;
        if (!extra.empty())
            d.Example = extra.front()->row;
        return d;
    }
    // The rows left agree once one column is left out: its values differ.
    for (int c = 0; columns > 1 && c < columns; ++c) {
        RowPool answerRows = withoutColumn(extra, columns, c);
        RowPool expectedRows = withoutColumn(missing, columns, c);
        if (matchLeft(answerRows, expectedRows).What == Kind::None) {
            d.What = Kind::ColumnValues;
            d.Column = c;
            return d;
        }
    }
    d.What = Kind::ExtraRow;
    d.Example = extra.front()->row;
    return d;
}

// Collects into the pools the rows of both sides in the wanted partitions that are no partners
// at the same place (as the first pass paired them), up to RowsPerPass distinct rows a side.
void collect(CheckedRows& answer, CheckedRows& expected, int columns, const std::bitset<ResultDigest::Partitions>& wanted,
             RowPool& keptAnswer, RowPool& keptExpected)
{
    RowHasher a(columns);
    RowHasher e(columns);
    Values answerRow;
    Values expectedRow;
    TRow row;
    answer.Rewind();
    expected.Rewind();
    bool answerRows = true;
    bool expectedRows = true;
    for (qint64 index = 0; answerRows || expectedRows; ++index) {
        expectedRows = expectedRows && expected.NextValues(expectedRow);
        answerRows = answerRows && answer.NextValues(answerRow);
        if (answerRows && expectedRows && RowsEqual(answerRow, expectedRow, columns))
            continue;
        const auto keep = [&](CheckedRows& rows, const Values& values, RowHasher& h, RowPool& kept) {
            h.Hash(values);
            if (!wanted[ResultDigest::PartitionOf(h.Partition())] || kept.Distinct() >= RowsPerPass)
                return;
            rows.Current(row);
            kept.Add(row, index);
        };
        if (expectedRows)
            keep(expected, expectedRow, e, keptExpected);
        if (answerRows)
            keep(answer, answerRow, a, keptAnswer);
    }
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
        RowPool keptAnswer(columns);
        RowPool keptExpected(columns);
        collect(answer, expected, columns, wanted, keptAnswer, keptExpected);
        AnswerDifference d = matchLeft(keptAnswer, keptExpected);
        if (d.What != AnswerDifference::Kind::None)
            return d;
    }
    return {};
}

// The order check again, for rows found equal only within the tolerance: their hashes may
// differ, so each run of tied expected rows is matched with the answer's rows at the same
// places, one run at a time. A run longer than a pass keeps is taken as in order.
bool orderHoldsWithinTolerance(CheckedRows& answer, CheckedRows& expected, int columns, const ResultOrder& order)
{
    Values answerRow;
    Values expectedRow;
    RowHasher e(columns);
    RowPool runAnswer(columns);
    RowPool runExpected(columns);
    TRow row;
    auto runMatches = [&] {
        const bool matches = runExpected.Distinct() >= RowsPerPass || runAnswer.Distinct() >= RowsPerPass
                             || matchLeft(runAnswer, runExpected).What == AnswerDifference::Kind::None;
        runAnswer = RowPool(columns);
        runExpected = RowPool(columns);
        return matches;
    };
    answer.Rewind();
    expected.Rewind();
    quint64 runKey = 0;
    for (qint64 index = 0; expected.NextValues(expectedRow); ++index) {
        if (!answer.NextValues(answerRow))
            return false;
        e.Hash(expectedRow);
        const quint64 key = keyOf(expectedRow, order, e);
        if (index > 0 && key != runKey && !runMatches())
            return false;
        runKey = key;
        if (RowsEqual(answerRow, expectedRow, columns))
            continue;
        for (auto [rows, pool] : {std::pair{&expected, &runExpected}, std::pair{&answer, &runAnswer}})
            if (pool->Distinct() < RowsPerPass) {
                rows->Current(row);
                pool->Add(row, index);
            }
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
    if (!pass.overflow) {
        const AnswerDifference left = verdictOfLeft(pass, columns, order);
        d.What = left.What;
        d.Column = left.Column;
        d.Example = left.Example;
        return d;
    }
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
            return d;
        }
    }
    // Where the rows were equal only within the tolerance, the digests of tied runs may
    // differ for rows in order.
    if (pass.orderBroken && (same || !orderHoldsWithinTolerance(answer, expected, columns, order)))
        d.What = Kind::Order;
    return d;
}
