#include "check/ResultCompare.h"
#include "check/NearRows.h"
#include "check/PendingRows.h"
#include "check/RowPool.h"
#include "check/TolerantPairing.h"
#include <algorithm>
#include <bitset>
#include <limits>

using namespace RowDigest;

namespace {

// A pass by partitions keeps at most this many rows of each side; partitions that differ
// beyond it are looked at in further passes. Rows left over are decoded up to this many.
constexpr qint64 RowsPerPass = 50000;

constexpr qsizetype PendingBudget = qsizetype(1) << 20;
constexpr size_t RunWaiting = 16384;

struct Pass1 {
    Pass1(int columns) : answer(columns), expected(columns) {}
    ResultDigest answer;
    ResultDigest expected;
    bool orderBroken = false;  // by the digests of tied runs
    // The rows that met no partner, by their hashes, while few: rows shifted by a few places,
    // or ties in another order, meet their partner within a table that stays in the cache.
    PendingRows pending{PendingBudget};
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

// Whether a result held a real: only then may rows pair otherwise than the first pairing did.
bool anyReal(const ResultDigest& a, const ResultDigest& b, int columns)
{
    for (int c = 0; c < columns; ++c)
        if (a.Reals(c) || b.Reals(c))
            return true;
    return false;
}

bool holdsReal(const RowHasher& h, int columns)
{
    for (int c = 0; c < columns; ++c)
        if (h.Real(c))
            return true;
    return false;
}

// Both statements stepped side by side. Rows at the same place that are equal within the
// tolerance are partners and go into both digests alike; other rows go into their side's digest
// and meet the other side's rows pending by their hash. Where the expected rows sort, each run
// of rows tied on the keys must meet, at the same places in the answer, rows with the same digest.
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
    // Where the rows sort, the rows of a run wait here: a run whose digests agree leaves
    // nothing pending, and only a run whose digests differ goes into the table.
    struct Waiting {
        quint64 hash;
        int side;
        bool real;
    };
    std::vector<Waiting> run;
    bool runDirect = !order.sorted;
    const auto meet = [&](quint64 hash, int side, bool real) {
        if (runDirect) {
            pass.pending.Meet(hash, side, real);
            return;
        }
        run.push_back({hash, side, real});
        if (run.size() >= RunWaiting) {
            for (const Waiting& w : run)
                pass.pending.Meet(w.hash, w.side, w.real);
            run.clear();
            runDirect = true;
        }
    };
    const auto endRun = [&] {
        if (groupExpected != groupAnswer)
            for (const Waiting& w : run)
                pass.pending.Meet(w.hash, w.side, w.real);
        run.clear();
        runDirect = false;
    };
    answer.Rewind();
    expected.Rewind();
    bool answerRows = true;
    bool expectedRows = true;
    while (answerRows || expectedRows) {
        expectedRows = expectedRows && expected.NextValues(expectedRow);
        answerRows = answerRows && answer.NextValues(answerRow);
        if (expectedRows) {
            e.Hash(expectedRow);
            pass.expected.Add(e);
            if (order.sorted) {
                const quint64 key = keyOf(expectedRow, order, e);
                if (inGroup && key != groupKey) {
                    pass.orderBroken |= groupExpected != groupAnswer;
                    endRun();
                    groupExpected = groupAnswer = 0;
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
        if (expectedRows)
            meet(e.Fine(), -1, holdsReal(e, columns));
        if (answerRows) {
            a.Hash(answerRow);
            pass.answer.Add(a);
            groupAnswer += a.Fine();
            meet(a.Fine(), +1, holdsReal(a, columns));
        }
    }
    if (order.sorted) {
        pass.orderBroken |= groupExpected != groupAnswer;
        endRun();
    }
    return pass;
}

// The rows that met no partner, matched within the tolerance: both statements stepped again,
// the rows held compactly until they meet a partner. Held are the rows of a pending hash or,
// when the first pass had more rows pending than it keeps, the rows of the partitions whose
// digests differ. With checkOrder every row of a pending hash is held, the other rows meet
// theirs by hash within their run of tied expected rows, and a run that ends with rows held
// breaks the order; otherwise only as many rows of a hash as it has pending are held (taken out
// of pending), and the pass ends when all of them were.
struct Loose {
    Loose(int columns) : answer(columns), expected(columns) {}
    NearRows answer;
    NearRows expected;
    bool orderBroken = false;
    bool overflow = false;  // the rows held went past the budget
};

constexpr qsizetype LooseBudget = qsizetype(96) << 20;

Loose matchLoose(CheckedRows& answer, CheckedRows& expected, int columns, const ResultOrder& order, Pass1& pass,
                 bool checkOrder)
{
    Loose loose(columns);
    PendingRows& pending = pass.pending;
    const bool byPartition = pending.Full();
    qint64 toFind = 0;
    for (const PendingRows::Entry& entry : pending.Slots())
        toFind += std::abs(entry.net);
    const bool quota = !checkOrder && !byPartition;
    PendingRows run;
    bool runTracked = checkOrder;
    quint64 runKey = 0;
    Values answerRow;
    Values expectedRow;
    RowHasher a(columns);
    RowHasher e(columns);
    answer.Rewind();
    expected.Rewind();
    bool answerRows = true;
    bool expectedRows = true;
    for (qint64 index = 0; answerRows || expectedRows; ++index) {
        expectedRows = expectedRows && expected.NextValues(expectedRow);
        answerRows = answerRows && answer.NextValues(answerRow);
        if (checkOrder && expectedRows) {
            e.Hash(expectedRow);
            const quint64 key = keyOf(expectedRow, order, e);
            if (index > 0 && key != runKey) {
                loose.orderBroken |= !run.Empty() || !loose.answer.Empty() || !loose.expected.Empty();
                runTracked = !loose.orderBroken;
            }
            runKey = key;
        }
        if (answerRows && expectedRows && RowsEqual(answerRow, expectedRow, columns))
            continue;
        const auto meet = [&](const Values& values, RowHasher& h, int side, NearRows& own, NearRows& other) {
            h.Hash(values);
            bool held = false;
            if (byPartition) {
                held = !pass.answer.SamePartition(pass.expected, ResultDigest::PartitionOf(h.Partition()));
            } else {
                const qint32 net = pending.Net(h.Fine());
                held = quota ? net * side > 0 : net != 0;
                if (held && quota) {
                    pending.Meet(h.Fine(), -side, false);
                    --toFind;
                }
            }
            if (!held) {
                if (runTracked)
                    run.Meet(h.Fine(), side, false);
            } else if (!other.Take(h, values)) {
                own.Add(h, values, index);
            }
        };
        if (expectedRows)
            meet(expectedRow, e, -1, loose.expected, loose.answer);
        if (answerRows)
            meet(answerRow, a, +1, loose.answer, loose.expected);
        if (run.Full() || index >= NearRows::MostPlaces || loose.answer.Bytes() + loose.expected.Bytes() > LooseBudget) {
            loose.overflow = true;
            break;
        }
        if (quota && toFind == 0)
            break;
    }
    if (checkOrder)
        loose.orderBroken |= !run.Empty() || !loose.answer.Empty() || !loose.expected.Empty();
    answer.Rewind();  // may hold no row of its read any more
    expected.Rewind();
    return loose;
}

// Decodes the rows at the given places (in order) of a result into pool.
void collectAt(CheckedRows& rows, int columns, const std::vector<qint64>& places, RowPool& pool)
{
    Values values;
    TRow row;
    rows.Rewind();
    size_t next = 0;
    for (qint64 index = 0; next < places.size() && rows.NextValues(values); ++index)
        if (places[next] == index) {
            rows.Current(row);
            row.resize(columns);
            pool.Add(row, index);
            ++next;
        }
    rows.Rewind();
}

// The first row of the answer with more rows of its hash than the expected result holds.
TRow firstPendingRow(CheckedRows& rows, int columns, const PendingRows& pending)
{
    Values values;
    RowHasher h(columns);
    TRow row;
    rows.Rewind();
    while (rows.NextValues(values)) {
        h.Hash(values);
        if (pending.Net(h.Fine()) > 0) {
            rows.Current(row);
            row.resize(columns);
            break;
        }
    }
    rows.Rewind();
    return row;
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

// The verdict from the rows of both sides that met no partner within the tolerance, when the
// results hold as many rows: the rows agree but for those.
AnswerDifference verdictOfLeft(const RowPool& answerLeft, const RowPool& expectedLeft, int columns)
{
    using Kind = AnswerDifference::Kind;
    AnswerDifference d;
    const std::vector<const RowPool::Entry*> extra = answerLeft.Left();
    const std::vector<const RowPool::Entry*> missing = expectedLeft.Left();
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

// The verdict by partitions, for results whose rows pending go past what a pass may hold: the
// partitions whose digests differ are looked at a few at a time.
AnswerDifference byPartitions(CheckedRows& answer, CheckedRows& expected, int columns, const ResultOrder& order,
                              const Pass1& pass, AnswerDifference d)
{
    using Kind = AnswerDifference::Kind;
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

// The first row of the answer's rows held.
TRow firstRowOf(CheckedRows& rows, int columns, const NearRows& held)
{
    RowPool pool(columns);
    collectAt(rows, columns, {held.Places().front()}, pool);
    return pool.Left().front()->row;
}

// The rows held loose paired anew with the rows they reach.
Repairing pairAgain(CheckedRows& answer, CheckedRows& expected, int columns, const Loose& loose)
{
    RowPool answerLeft(columns);
    RowPool expectedLeft(columns);
    const std::vector<qint64> answerPlaces = loose.answer.Places();
    const std::vector<qint64> expectedPlaces = loose.expected.Places();
    collectAt(answer, columns, answerPlaces, answerLeft);
    collectAt(expected, columns, expectedPlaces, expectedLeft);
    return PairAnew(answer, expected, columns, answerLeft, expectedLeft, answerPlaces, expectedPlaces);
}

}  // namespace

static AnswerDifference compareRows(CheckedRows& answer, CheckedRows& expected, int columns, const ResultOrder& order)
{
    using Kind = AnswerDifference::Kind;
    Pass1 pass = digestBoth(answer, expected, columns, order);
    AnswerDifference d;
    d.Rows = pass.answer.Count();
    d.ExpectedRows = pass.expected.Count();
    const PendingRows& pending = pass.pending;
    const bool sameCount = d.Rows == d.ExpectedRows;
    if (pending.Full()) {
        // The digests tell rows alike for sure; what they tell apart may be equal within the tolerance.
        bool same = sameCount;
        for (int p = 0; p < ResultDigest::Partitions && same; ++p)
            same = pass.answer.SamePartition(pass.expected, p);
        if (same) {
            if (pass.orderBroken)
                d.What = Kind::Order;
            return d;
        }
    } else if (pending.Empty()) {
        if (pass.orderBroken)
            d.What = Kind::Order;
        return d;
    } else if (!pending.BothSides()
               || (!pending.AnyReal() && (!anyReal(pass.answer, pass.expected, columns) || d.Rows > d.ExpectedRows))) {
        // Rows pending on one side only, or without reals anywhere: their hashes tell them apart
        // for sure (rows without reals may still pair through rows with reals, but more rows than
        // expected leave one of them over anyway).
        // Rows that agree but for one column say more, and give less away, than one row.
        if (const int c = sameCount ? columnApart(pass, columns, true) : -1; c >= 0) {
            d.What = Kind::ColumnValues;
            d.Column = c;
            return d;
        }
        // A row the answer lacks would give away a row of the expected result.
        const bool extra = std::any_of(pending.Slots().begin(), pending.Slots().end(),
                                       [](const PendingRows::Entry& e) { return e.net > 0; });
        d.What = extra ? Kind::ExtraRow : Kind::RowCount;
        if (extra)
            d.Example = firstPendingRow(answer, columns, pending);
        return d;
    }
    // The rows agree but for one column, and its values cannot be equal within the tolerance
    // with their hashes apart: told without a second pass.
    if (const int c = sameCount ? columnApart(pass, columns, false) : -1; c >= 0) {
        d.What = Kind::ColumnValues;
        d.Column = c;
        return d;
    }
    const bool checkOrder = sameCount && pass.orderBroken;
    const Loose loose = matchLoose(answer, expected, columns, order, pass, checkOrder);
    if (loose.overflow)
        return byPartitions(answer, expected, columns, order, pass, d);
    if (!sameCount) {
        d.What = loose.answer.Empty() ? Kind::RowCount : Kind::ExtraRow;
        if (loose.answer.Empty())
            return d;
        // Fewer rows than expected, and all of them may still find a partner.
        if (d.Rows < d.ExpectedRows && anyReal(pass.answer, pass.expected, columns)
            && loose.answer.Size() + loose.expected.Size() <= RowsPerPass) {
            const Repairing again = pairAgain(answer, expected, columns, loose);
            if (again.known) {
                if (again.answerLeft == 0)
                    d.What = Kind::RowCount;
                else
                    d.Example = again.example;
                return d;
            }
        }
        d.Example = firstRowOf(answer, columns, loose.answer);
        return d;
    }
    if (loose.answer.Empty() && loose.expected.Empty()) {
        if (checkOrder && loose.orderBroken)
            d.What = Kind::Order;
        return d;
    }
    if (loose.answer.Size() + loose.expected.Size() > RowsPerPass)
        return byPartitions(answer, expected, columns, order, pass, d);
    RowPool answerLeft(columns);
    RowPool expectedLeft(columns);
    collectAt(answer, columns, loose.answer.Places(), answerLeft);
    collectAt(expected, columns, loose.expected.Places(), expectedLeft);
    Repairing again;
    if (anyReal(pass.answer, pass.expected, columns)) {
        again = PairAnew(answer, expected, columns, answerLeft, expectedLeft, loose.answer.Places(), loose.expected.Places());
        if (again.known && again.answerLeft == 0) {
            // Every row has a partner after all; where the rows sort, their runs must still agree.
            if (pass.orderBroken && !orderHoldsWithinTolerance(answer, expected, columns, order))
                d.What = Kind::Order;
            return d;
        }
    }
    const AnswerDifference left = verdictOfLeft(answerLeft, expectedLeft, columns);
    d.What = left.What;
    d.Column = left.Column;
    d.Example = left.What == Kind::ExtraRow && again.known ? again.example : left.Example;
    return d;
}

// Whether rows holds a row equal to row: an extra row of the answer may be one the expected
// result holds, only fewer times.
static bool holds(CheckedRows& rows, TRow row, int columns)
{
    Values wanted(columns);
    for (int i = 0; i < columns; ++i)
        wanted[i] = CheckedValueOf(row[i]);
    Values values;
    rows.Rewind();
    bool found = false;
    while (!found && rows.NextValues(values))
        found = RowsEqual(values, wanted, columns);
    rows.Rewind();  // holds no row of its read any more
    return found;
}

AnswerDifference CompareRows(CheckedRows& answer, CheckedRows& expected, int columns, const ResultOrder& order)
{
    AnswerDifference d = compareRows(answer, expected, columns, order);
    if (d.What == AnswerDifference::Kind::ExtraRow)
        d.Repeated = holds(expected, d.Example, columns);
    return d;
}
