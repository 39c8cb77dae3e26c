#include "check/TolerantPairing.h"
#include <QHash>
#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>

using namespace RowDigest;

namespace {

// Distinct rows held a side, reads of both results, and rows compared or visited: past any of
// them nothing is told, and the greedy pairing's verdict stands.
constexpr size_t MostRows = 50000;
constexpr int MostReads = 6;
constexpr qint64 MostSteps = qint64(1) << 26;

using Bins = std::bitset<ResultDigest::Partitions>;

// Identical values: a row only stands for another with the same partners.
bool identical(const Values& a, const Values& b, int columns)
{
    for (int c = 0; c < columns; ++c) {
        if (a[c].kind != b[c].kind)
            return false;
        if (a[c].kind == CheckedValue::Kind::Real) {
            if (std::bit_cast<quint64>(a[c].real) != std::bit_cast<quint64>(b[c].real))
                return false;
        } else if (!ValuesEqual(a[c], b[c])) {
            return false;
        }
    }
    return true;
}

// A distinct row of one result, with how often it came and how often it is paired.
struct Node {
    TRow row;
    Values values;  // pointing into row
    qint64 count = 0;
    qint64 first = 0;
    qint64 paired = 0;
    bool reached = false;
};

struct Side {
    explicit Side(int columns) : hasher(columns) {}
    RowHasher hasher;
    std::vector<Node> nodes;
    QHash<quint64, std::vector<int>> byPartition;

    int find(const Values& values, int columns)
    {
        hasher.Hash(values);
        const auto it = byPartition.constFind(hasher.Partition());
        if (it != byPartition.cend())
            for (const int n : *it)
                if (identical(nodes[n].values, values, columns))
                    return n;
        return -1;
    }
    // The node of the row, -1 when there are too many.
    int add(TRow row, qint64 index, int columns)
    {
        Values values(columns);
        for (int c = 0; c < columns; ++c)
            values[c] = CheckedValueOf(row[c]);
        if (const int n = find(values, columns); n >= 0) {
            ++nodes[n].count;
            return n;
        }
        if (nodes.size() >= MostRows)
            return -1;
        byPartition[hasher.Partition()].push_back(int(nodes.size()));
        // values point into the row's own strings and arrays, which moving the row keeps.
        nodes.push_back({std::move(row), std::move(values), 1, index});
        return int(nodes.size()) - 1;
    }
};

// Adds the partitions a row equal to values within the tolerance may lie in; whether any was new.
bool wantNear(RowHasher& hasher, const Values& values, Bins& wanted, std::vector<quint64>& near)
{
    hasher.Hash(values);
    hasher.PartitionsNear(values, near);
    bool added = false;
    for (const quint64 p : near) {
        const int bin = ResultDigest::PartitionOf(p);
        added |= !wanted[bin];
        wanted.set(bin);
    }
    return added;
}

// Reads a result, holding the rows of the wanted partitions and the rows at the places of the
// rows left over (in order), whose nodes go into seeds; false when the rows are too many.
bool hold(CheckedRows& rows, int columns, const Bins& wanted, const std::vector<qint64>& left, Side& side,
          std::vector<int>& seeds)
{
    Values values;
    TRow row;
    RowHasher h(columns);
    rows.Rewind();
    size_t next = 0;
    bool fits = true;
    for (qint64 index = 0; fits && rows.NextValues(values); ++index) {
        h.Hash(values);
        const bool seed = next < left.size() && left[next] == index;
        if (!seed && !wanted[ResultDigest::PartitionOf(h.Partition())])
            continue;
        rows.Current(row);
        row.resize(columns);
        const int n = side.add(std::move(row), index, columns);
        fits = n >= 0;
        if (seed) {
            seeds.push_back(n);
            ++next;
        }
    }
    rows.Rewind();
    return fits;
}

struct Edge {
    int answer;
    int expected;
    qint64 flow = 0;
};

// The rows of both sides reached from the rows left over, with the pairs of rows equal within
// the tolerance among them.
struct Graph {
    std::vector<int> answers;                 // nodes reached, each side
    std::vector<std::vector<int>> fromAnswer; // edges by answer node
    std::vector<std::vector<int>> toExpected; // edges by expected node
    std::vector<Edge> edges;
    bool closed = true;   // every row reached had its partitions held
    bool bounded = true;  // within MostSteps
};

Graph reach(Side& answer, Side& expected, int columns, const std::vector<int>& seedsA, const std::vector<int>& seedsE,
            Bins& wanted)
{
    Graph g;
    g.fromAnswer.resize(answer.nodes.size());
    g.toExpected.resize(expected.nodes.size());
    std::vector<std::pair<int, int>> queue;  // side (0 answer, 1 expected), node
    const auto visit = [&](int s, int n) {
        Node& node = (s == 0 ? answer : expected).nodes[n];
        if (!node.reached) {
            node.reached = true;
            queue.emplace_back(s, n);
        }
    };
    for (const int n : seedsA)
        visit(0, n);
    for (const int n : seedsE)
        visit(1, n);
    std::vector<quint64> near;
    qint64 steps = 0;
    for (size_t q = 0; q < queue.size(); ++q) {
        const auto [s, n] = queue[q];
        Side& own = s == 0 ? answer : expected;
        Side& other = s == 0 ? expected : answer;
        const Node& node = own.nodes[n];
        if (s == 0)
            g.answers.push_back(n);
        g.closed &= !wantNear(own.hasher, node.values, wanted, near);
        for (const quint64 p : near) {
            const auto it = other.byPartition.constFind(p);
            if (it == other.byPartition.cend())
                continue;
            for (const int m : *it) {
                if (++steps > MostSteps) {
                    g.bounded = false;
                    return g;
                }
                if (!RowsEqual(node.values, other.nodes[m].values, columns))
                    continue;
                if (s == 0) {
                    g.fromAnswer[n].push_back(int(g.edges.size()));
                    g.toExpected[m].push_back(int(g.edges.size()));
                    g.edges.push_back({n, m});
                }
                visit(1 - s, m);
            }
        }
    }
    return g;
}

// Pairs one more row of the answer node start by a path that alternates between new pairs and
// pairs given up (a shortest one, found breadth first); false when there is none, and then
// there never will be: the node keeps a row without a partner in every largest pairing.
bool augment(Graph& g, std::vector<Node>& answer, std::vector<Node>& expected, int start, qint64& steps)
{
    // The edge each node was reached by, -1 for the start; -2 for a node not reached.
    std::vector<int> byA(answer.size(), -2);
    std::vector<int> byE(expected.size(), -2);
    std::vector<int> queue{start};
    byA[start] = -1;
    for (size_t q = 0; q < queue.size(); ++q) {
        for (const int edge : g.fromAnswer[queue[q]]) {
            if (++steps > MostSteps)
                return false;
            const int e = g.edges[edge].expected;
            if (byE[e] != -2)
                continue;
            byE[e] = edge;
            if (expected[e].paired < expected[e].count) {
                // Found: as many rows as the path's every step allows move along it.
                qint64 amount = std::min(answer[start].count - answer[start].paired, expected[e].count - expected[e].paired);
                for (int at = e; byA[g.edges[byE[at]].answer] != -1;) {
                    const int back = byA[g.edges[byE[at]].answer];
                    amount = std::min(amount, g.edges[back].flow);
                    at = g.edges[back].expected;
                }
                for (int at = e;;) {
                    Edge& forward = g.edges[byE[at]];
                    forward.flow += amount;
                    const int back = byA[forward.answer];
                    if (back == -1)
                        break;
                    g.edges[back].flow -= amount;
                    at = g.edges[back].expected;
                }
                answer[start].paired += amount;
                expected[e].paired += amount;
                return true;
            }
            for (const int back : g.toExpected[e]) {
                const int a = g.edges[back].answer;
                if (g.edges[back].flow > 0 && byA[a] == -2) {
                    byA[a] = back;
                    queue.push_back(a);
                }
            }
        }
    }
    return false;
}

// Whether a row left over of the answer and one of the expected result may lie at the ends of
// one chain of rows equal within the tolerance: the values other than numbers the same, and the
// numbers at most a chain's reach apart (a thousand steps of the tolerance). Rows left over far
// apart, as a value plainly wrong leaves them, need no second read.
bool mayChain(const RowPool& answerLeft, const RowPool& expectedLeft, int columns)
{
    constexpr double Reach = 1000 * RealTolerance;
    constexpr qint64 MostComparisons = 1 << 20;
    const auto isNumber = [](const CheckedValue& v) {
        return v.kind == CheckedValue::Kind::Integer || v.kind == CheckedValue::Kind::Real;
    };
    const auto number = [](const CheckedValue& v) {
        return v.kind == CheckedValue::Kind::Integer ? double(v.integer) : v.real;
    };
    // The rows by their values other than numbers (numbers all made the integer 0).
    RowHasher hasher(columns);
    const auto shape = [&](const Values& values) {
        Values masked = values;
        for (CheckedValue& v : masked)
            if (isNumber(v)) {
                v.kind = CheckedValue::Kind::Integer;
                v.integer = 0;
            }
        hasher.Hash(masked);
        return hasher.Fine();
    };
    QHash<quint64, std::vector<const Values*>> expected;
    for (const RowPool::Entry* e : expectedLeft.Left())
        expected[shape(e->values)].push_back(&e->values);
    qint64 comparisons = 0;
    for (const RowPool::Entry* a : answerLeft.Left()) {
        const auto it = expected.constFind(shape(a->values));
        if (it == expected.cend())
            continue;
        for (const Values* e : *it) {
            if (++comparisons > MostComparisons)
                return true;
            bool near = true;
            for (int c = 0; near && c < columns; ++c) {
                const CheckedValue& x = a->values[c];
                const CheckedValue& y = (*e)[c];
                if (isNumber(x) && isNumber(y)) {
                    const double dx = number(x);
                    const double dy = number(y);
                    near = dx == dy || std::fabs(dx - dy) <= Reach * std::max(std::fabs(dx), std::fabs(dy));
                } else {
                    near = ValuesEqual(x, y);
                }
            }
            if (near)
                return true;
        }
    }
    return false;
}

}  // namespace

Repairing PairAnew(CheckedRows& answer, CheckedRows& expected, int columns, const RowPool& answerLeft,
                   const RowPool& expectedLeft, const std::vector<qint64>& answerPlaces,
                   const std::vector<qint64>& expectedPlaces)
{
    Repairing result;
    if (!mayChain(answerLeft, expectedLeft, columns))
        return result;
    Bins wanted;
    std::vector<quint64> near;
    RowHasher hasher(columns);
    for (const RowPool* pool : {&answerLeft, &expectedLeft})
        for (const RowPool::Entry* e : pool->Left())
            wantNear(hasher, e->values, wanted, near);
    for (int read = 0; read < MostReads; ++read) {
        Side a(columns);
        Side e(columns);
        std::vector<int> seedsA;
        std::vector<int> seedsE;
        if (!hold(answer, columns, wanted, answerPlaces, a, seedsA)
            || !hold(expected, columns, wanted, expectedPlaces, e, seedsE))
            return result;
        Graph g = reach(a, e, columns, seedsA, seedsE, wanted);
        if (!g.bounded)
            return result;
        if (!g.closed)
            continue;  // rows reached may have partners in partitions not held: read again
        // Pairs first as they come, then one row at a time along alternating paths.
        for (Edge& edge : g.edges) {
            Node& x = a.nodes[edge.answer];
            Node& y = e.nodes[edge.expected];
            edge.flow = std::min(x.count - x.paired, y.count - y.paired);
            x.paired += edge.flow;
            y.paired += edge.flow;
        }
        std::sort(g.answers.begin(), g.answers.end(), [&](int x, int y) { return a.nodes[x].first < a.nodes[y].first; });
        qint64 steps = 0;
        for (const int n : g.answers) {
            while (a.nodes[n].paired < a.nodes[n].count && augment(g, a.nodes, e.nodes, n, steps)) {
            }
            if (steps > MostSteps)
                return result;
            if (a.nodes[n].paired < a.nodes[n].count && result.example.isEmpty())
                result.example = a.nodes[n].row;
            result.answerLeft += a.nodes[n].count - a.nodes[n].paired;
        }
        for (const Node& node : e.nodes)
            if (node.reached)
                result.expectedLeft += node.count - node.paired;
        result.known = true;
        return result;
    }
    return result;
}
