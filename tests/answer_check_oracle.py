#!/usr/bin/env python3
"""Result pairs for the answer check, with verdicts reached independently of it.

Usage: answer_check_oracle.py DATABASE SEED

Writes tables a_N (the answer's rows) and e_N (the expected rows) for each case N, and a table
verdicts(n, kind, col): kind one of none, rowcount, extrarow, columnvalues (col 0-based, else -1).

Values are equal when both are NULL; text and blobs byte for byte; two integers exactly; numbers
otherwise within a relative 1e-9 of the larger, an infinity only to itself. Rows are grouped by
their values, a number standing for its chain of numbers within the tolerance of each other
(the generated values lie far apart but for those a rounding off, or chains spaced closely
on purpose), and paired inside a group by a largest matching, found by augmenting paths.
"""
import math
import random
import sqlite3
import sys

TOLERANCE = 1e-9


def equal(x, y):
    if x is None or y is None:
        return x is None and y is None
    number_x = isinstance(x, (int, float))
    number_y = isinstance(y, (int, float))
    if number_x and number_y:
        if isinstance(x, int) and isinstance(y, int):
            return x == y
        x, y = float(x), float(y)
        if x == y:
            return True
        if math.isinf(x) or math.isinf(y):
            return False
        return abs(x - y) <= TOLERANCE * max(abs(x), abs(y))
    return type(x) is type(y) and x == y


def clusters(rows):
    """Numbers chained together where each lies within the tolerance of the next, as values
    sorted: rows equal within the tolerance have numbers of the same chains."""
    numbers = sorted({v for row in rows for v in row if isinstance(v, (int, float))})
    cluster = {}
    previous = None
    for n in numbers:
        if previous is None or not equal(float(previous), float(n)):
            cluster_id = len(cluster)
        cluster[n] = cluster_id
        previous = n
    return cluster


def key(value, cluster):
    if value is None:
        return (0,)
    if isinstance(value, (int, float)):
        return (1, cluster[value])
    if isinstance(value, str):
        return (2, value)
    return (3, value)


def unmatched(answer, expected, skip=-1):
    """The rows of each side left without a partner."""
    cluster = clusters(answer + expected)

    def row_key(row):
        return tuple(key(v, cluster) for i, v in enumerate(row) if i != skip)

    def same(row, other):
        return all(equal(a, b) for j, (a, b) in enumerate(zip(row, other)) if j != skip)

    groups = {}
    for row in answer:
        groups.setdefault(row_key(row), ([], []))[0].append(row)
    for row in expected:
        groups.setdefault(row_key(row), ([], []))[1].append(row)
    extra = []
    missing = []
    for rows, others in groups.values():
        partner = [None] * len(others)  # the answer's row each expected row is paired with

        def pair(i, seen):
            for k, other in enumerate(others):
                if k not in seen and same(rows[i], other):
                    seen.add(k)
                    if partner[k] is None or pair(partner[k], seen):
                        partner[k] = i
                        return True
            return False

        paired = {i for i in range(len(rows)) if pair(i, set())}
        extra += [row for i, row in enumerate(rows) if i not in paired]
        missing += [other for k, other in enumerate(others) if partner[k] is None]
    return extra, missing


def verdict(answer, expected):
    extra, missing = unmatched(answer, expected)
    if not extra and not missing:
        return 'none', -1
    if len(answer) != len(expected):
        return ('extrarow' if extra else 'rowcount'), -1
    for column in range(len(answer[0]) if answer else 0):
        if len(answer[0]) > 1 and unmatched(extra, missing, column) == ([], []):
            return 'columnvalues', column
    return 'extrarow', -1


# Values far apart from each other (at least ~1e-6 relative), several kinds of each.
BASES = ([0, 1, -7, 42, 2 ** 21 - 1, 2 ** 21, 2 ** 21 + 3, 3000000, 2 ** 53, 2 ** 53 + 2 ** 40, -(2 ** 60), 2 ** 63 - 1]
         + [0.0, -0.0, 0.1, 0.3, 1.5, -2.25, 2097151.5, 2097152.5, 3000000.0, 3000000.5, 1e15 + 0.5, 2.0 ** 53,
            9.5e18, 1e300, -1e-300, 5e-320, math.inf, -math.inf]
         + ['', 'a', 'Kutná Hora', 'A', '1', 'x' * 40, None, b'', b'\x00\xff', b'a'])


def near(value, rng):
    """The value as another formula might give it: a real within the tolerance."""
    if isinstance(value, bool) or not isinstance(value, (int, float)) or math.isinf(value) or value == 0:
        return value
    return float(value) * (1 + rng.choice([1e-10, -1e-10, 4e-10, -4e-10, 7e-10]))


def wrong(value, rng):
    """Another value, beyond the tolerance of this one (or of another kind)."""
    if isinstance(value, int) and abs(value) > 2 ** 50 and rng.random() < 0.5:
        return value + 1 if value < 2 ** 63 - 1 else value - 1
    if isinstance(value, float) and not math.isinf(value) and value != 0 and rng.random() < 0.5:
        return value * (1 + rng.choice([3e-9, -3e-9, 1e-6]))
    if isinstance(value, float) and math.isinf(value) and rng.random() < 0.5:
        return rng.choice([-value, math.copysign(1e308, value), 1])
    choices = [b for b in BASES if not equal(b, value)]
    return rng.choice(choices)


def make_case(rng, n):
    columns = rng.randint(1, 4)
    size = rng.choice([1, 2, 5, 30, 200]) if n % 25 else 2600
    expected = []
    for _ in range(size):
        if expected and rng.random() < 0.15:
            expected.append(list(rng.choice(expected)))  # a duplicate
        else:
            expected.append([rng.choice(BASES) for _ in range(columns)])
    if size > 2000:  # many rows, every real a little off in the answer
        expected = [[i * 1.25 + 0.125] + row[1:] for i, row in enumerate(expected)]
    answer = [[near(v, rng) if rng.random() < 0.6 else v for v in row] for row in expected]
    change = rng.choice(['none', 'none', 'value', 'two values', 'drop', 'add', 'duplicate'])
    at = rng.randrange(size)
    if change == 'value':
        c = rng.randrange(columns)
        answer[at][c] = wrong(answer[at][c], rng)
    elif change == 'two values' and columns > 1:
        for c in rng.sample(range(columns), 2):
            answer[at][c] = wrong(answer[at][c], rng)
    elif change == 'drop':
        del answer[at]
    elif change == 'add':
        answer.append([rng.choice(BASES) for _ in range(columns)])
    elif change == 'duplicate':
        answer.append(list(answer[at]))
    if rng.random() < 0.5:
        rng.shuffle(answer)
    return columns, answer, expected


def make_chains(rng):
    """Chains of numbers 1.5e-9 apart (relative) against numbers between them, each within the
    tolerance of its two neighbours only: just one pairing serves, which taking the first
    partner found can miss. An integer stands for a number past 2^53."""
    columns = rng.randint(1, 2)
    expected, answer = [], []
    for chain in range(rng.randint(1, 4)):
        base = rng.choice([rng.uniform(0.5, 1000.0), -rng.uniform(1.0, 1e6), 2.0 ** 53 * rng.uniform(1.0, 4.0)])
        length = rng.randint(2, 6)
        whole = abs(base) > 2 ** 53 and rng.random() < 0.5
        xs = [base * (1 + 1.5e-9 * k) for k in range(length)]
        ys = [base * (1 + 1.5e-9 * k + 0.75e-9) for k in range(length)]
        if rng.random() < 0.5:  # shifted by one: each pairs with the next but for the first
            ys = [base * (1 - 0.75e-9)] + ys[:-1]
        tag = rng.choice(['a', 'b', 7, None])
        expected += [[int(x) if whole else x, tag][:columns] for x in xs]
        answer += [[y, tag][:columns] for y in ys]
    change = rng.choice(['none', 'none', 'far', 'drop', 'add'])
    at = rng.randrange(len(answer))
    if change == 'far':
        answer[at][0] *= 1 + rng.choice([3e-9, -3e-9, 1e-6])
    elif change == 'drop':
        del answer[at]
    elif change == 'add':
        answer.append(list(answer[at]))
    rng.shuffle(answer)
    rng.shuffle(expected)
    return columns, answer, expected


def main():
    database, seed = sys.argv[1], int(sys.argv[2])
    rng = random.Random(seed)
    db = sqlite3.connect(database)
    db.execute('create table verdicts (n integer, kind text, col integer)')
    for n in range(240):
        columns, answer, expected = make_case(rng, n) if n < 200 else make_chains(rng)
        names = ', '.join('c%d' % i for i in range(columns))
        marks = ', '.join('?' * columns)
        for side, rows in (('a', answer), ('e', expected)):
            db.execute('create table %s_%d (%s)' % (side, n, names))
            db.executemany('insert into %s_%d values (%s)' % (side, n, marks), rows)
        kind, column = verdict(answer, expected)
        db.execute('insert into verdicts values (?, ?, ?)', (n, kind, column))
    db.commit()


if __name__ == '__main__':
    main()
