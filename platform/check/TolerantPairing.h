#pragma once
// Pairs the rows of two results anew where a first, greedy pairing left some without a partner:
// equality within the tolerance does not chain, so taking the first partner found can leave a
// row alone that a pairing of all rows would have served. Only the rows the ones left over reach
// by equality within the tolerance, transitively, take part; every other row keeps its partner.
#include "check/RowPool.h"
#include "db/TaskCheck.h"
#include <vector>

struct Repairing {
    bool known = false;         // false: the rows reached went past what is held; nothing is told
    qint64 answerLeft = 0;      // rows a maximum pairing leaves without a partner, each side
    qint64 expectedLeft = 0;
    TRow example;               // the first of the answer's rows left, when there is one
};

// The rows left over by the greedy pairing of answer and expected, at the given places (in
// order) and decoded in the two pools, are paired anew together with the rows they reach: both
// results are read again, once or a few times, holding only the rows of the partitions those
// rows may lie in. Chains of rows reaching further than a thousand steps of the tolerance from
// the rows left over are not looked for.
Repairing PairAnew(CheckedRows& answer, CheckedRows& expected, int columns, const RowPool& answerLeft,
                   const RowPool& expectedLeft, const std::vector<qint64>& answerPlaces,
                   const std::vector<qint64>& expectedPlaces);
