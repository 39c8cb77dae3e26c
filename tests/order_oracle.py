#!/usr/bin/python3
"""Sorted query pairs with their verdicts, decided from a model of the table.

Prints one JSON object a line: first {"schema": SQL} that makes the table, then for each case
{"expected": SQL, "answer": SQL, "inOrder": bool}. The answer yields exactly the expected rows,
in a sequence the model decides on: in a valid order of the expected statement's sort, or not.
The model knows each sort key as a Python function of a row, and SQLite's rules for what a
term names and which collation it sorts by; it never asks an engine.

usage: order_oracle.py SEED CASES
"""
import json
import random
import sys
from functools import cmp_to_key

# name: (declared collation, kind)
COLUMNS = {
    "id": ("binary", "int"),
    "name": ("binary", "text"),
    "city": ("nocase", "text"),
    "tag": ("rtrim", "text"),
    "w": ("binary", "int"),
    "g": ("binary", "text"),
}
ORDER = list(COLUMNS)
POOLS = {
    "name": ["Adam", "adam", "ADAM", "Bob", "bob", "Eva", "Čeněk", "čeněk", "Zoe"],
    "city": ["Praha", "praha", "PRAHA", "Brno", "brno", "Aš", "aš", None],
    "tag": ["a", "a ", "a  ", "b", "b ", "B", " b", None],
    "w": [0, 1, 2, 3, -1, None],
    "g": ["p", "q", "r", "s"],
}
ALIASES = ["x", "y", "k", "g", "name", "city", "w", "tag"]


def literal(v):
    if v is None:
        return "NULL"
    if isinstance(v, int):
        return str(v)
    return "'" + v.replace("'", "''") + "'"


def collated(v, collation):
    """The value as the collation orders it: NULL first, then numbers, then text."""
    if v is None:
        return (0,)
    if isinstance(v, int):
        return (1, v)
    if collation == "nocase":  # SQLite folds only ASCII capitals
        v = "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in v)
    elif collation == "rtrim":
        v = v.rstrip(" ")
    return (2, v)  # code points order as UTF-8 bytes do


class Item:
    """A result column: its SQL, its value for a row, its collation and alias."""

    def __init__(self, sql, value, collation, alias=None, kind="text"):
        self.sql, self.value, self.collation, self.alias, self.kind = sql, value, collation, alias, kind


class Term:
    """A sort term: its SQL, its key for a row, the collation it sorts by and its direction."""

    def __init__(self, sql, key, collation, desc):
        self.sql, self.key, self.collation, self.desc = sql, key, collation, desc


def column_value(c):
    return lambda row: row[c]


def make_items(rnd):
    if rnd.random() < 0.15:
        return [Item(c, column_value(c), COLUMNS[c][0], kind=COLUMNS[c][1]) for c in ORDER]
    items = []
    aliases = set()
    for c in rnd.sample(ORDER, rnd.randint(1, 4)):
        collation, kind = COLUMNS[c]
        form = rnd.choice(["plain", "qualified", "alias", "collate", "negated"])
        alias = rnd.choice([a for a in ALIASES if a not in aliases])
        if form == "plain":
            items.append(Item(c, column_value(c), collation, kind=kind))
        elif form == "qualified":
            items.append(Item("nc." + c, column_value(c), collation, kind=kind))
        elif form == "negated" and kind == "int":
            aliases.add(alias)
            items.append(Item(f"-{c} as {alias}", lambda row, c=c: None if row[c] is None else -row[c], "binary", alias, "int"))
        elif form == "collate" and kind == "text":
            explicit = rnd.choice(["nocase", "rtrim", "binary"])
            aliases.add(alias)
            items.append(Item(f"{c} collate {explicit} as {alias}", column_value(c), explicit, alias, kind))
        else:
            aliases.add(alias)
            items.append(Item(f"{c} as {alias}", column_value(c), collation, alias, kind))
    return items


def make_terms(rnd, items, compound):
    aliases = {i.alias: i for i in items if i.alias}
    terms = []
    for _ in range(rnd.randint(1, 3)):
        desc = rnd.random() < 0.4
        explicit = rnd.choice([None, None, "nocase", "rtrim", "binary"])
        if compound and explicit is None:
            explicit = rnd.choice(["nocase", "rtrim", "binary"])
        choices = ["number", "alias"] if compound else ["number", "alias", "column", "qualified", "expression"]
        form = rnd.choice(choices)
        if form == "alias" and not aliases:
            form = "number"
        if form == "number":
            n = rnd.randrange(len(items))
            sql, key, collation = str(n + 1), items[n].value, items[n].collation
        elif form == "alias":
            # A bare name the result gives as an alias names that column, also where the
            # table has a column of that name.
            item = aliases[rnd.choice(sorted(aliases))]
            sql, key, collation = item.alias, item.value, item.collation
        elif form in ("column", "qualified"):
            names = [c for c in ORDER if form == "qualified" or c not in aliases]
            c = rnd.choice(names)
            sql = c if form == "column" else "nc." + c
            key, collation = column_value(c), COLUMNS[c][0]
        else:
            # Inside an expression a name is the table's column first, an alias only where no
            # column has that name; an expression sorts by no collation of its own.
            numeric = [a for a, i in aliases.items() if i.kind == "int" and a not in COLUMNS]
            if numeric and rnd.random() < 0.5:
                item = aliases[rnd.choice(sorted(numeric))]
                sql, key = f"-{item.alias}", lambda row, v=item.value: None if v(row) is None else -v(row)
            elif rnd.random() < 0.5:
                c = rnd.choice(["w", "id"])
                sql, key = f"-{c}", lambda row, c=c: None if row[c] is None else -row[c]
            else:
                c = rnd.choice(["name", "city", "tag"])
                sql, key = f"length({c})", lambda row, c=c: None if row[c] is None else len(row[c])
            collation = "binary"
        if explicit:
            sql += " collate " + explicit
            collation = explicit
        terms.append(Term(sql + (" desc" if desc else ""), key, collation, desc))
    return terms


def compare(terms):
    def cmp(a, b):
        for t in terms:
            x, y = collated(t.key(a), t.collation), collated(t.key(b), t.collation)
            if x != y:
                return (-1 if x < y else 1) * (-1 if t.desc else 1)
        return 0
    return cmp


def in_order(sequence, rows, items, terms):
    """Whether the answer's value rows are the projection of some order the sort allows: cut
    into runs as long as the sort's runs of tied rows, each holds the values of its run."""
    cmp = compare(terms)
    ordered = sorted(rows, key=cmp_to_key(cmp))
    project = lambda row: tuple(i.value(row) for i in items)
    at = 0
    while at < len(ordered):
        end = at + 1
        while end < len(ordered) and cmp(ordered[at], ordered[end]) == 0:
            end += 1
        if sorted(map(repr, sequence[at:end])) != sorted(repr(project(r)) for r in ordered[at:end]):
            return False
        at = end
    return True


def answer_sql(sequence, items):
    names = [i.alias or f"c{n}" for n, i in enumerate(items)]
    values = ", ".join("(" + ", ".join([str(p)] + [literal(v) for v in row]) + ")" for p, row in enumerate(sequence))
    columns = ", ".join(f"column{n + 2} as {name}" for n, name in enumerate(names))
    return f"select {columns} from (values {values}) order by column1"


def main():
    rnd = random.Random(int(sys.argv[1]))
    cases = int(sys.argv[2])
    rows = []
    for i in range(rnd.randint(8, 14)):
        row = {c: rnd.choice(POOLS[c]) for c in POOLS}
        row["id"] = i + 1
        rows.append(row)
    schema = "create table nc (id integer primary key, name text, city text collate nocase, tag text collate rtrim, w int, g text);"
    schema += "".join(
        "insert into nc values (" + ", ".join(literal(r[c]) for c in ORDER) + ");" for r in rows)
    print(json.dumps({"schema": schema}, ensure_ascii=False))
    for _ in range(cases):
        compound = rnd.random() < 0.25
        items = make_items(rnd)
        terms = make_terms(rnd, items, compound)
        select = "select " + ", ".join(i.sql for i in items) + " from nc"
        if compound:
            select += " where w < 2 union all " + select + " where w >= 2 or w is null"
        expected = select + " order by " + ", ".join(t.sql for t in terms)
        cmp = compare(terms)
        project = lambda row: tuple(i.value(row) for i in items)
        valid = sorted(rows, key=cmp_to_key(cmp))
        groups = []
        for r in valid:
            if groups and cmp(groups[-1][0], r) == 0:
                groups[-1].append(r)
            else:
                groups.append([r])
        for g in groups:
            rnd.shuffle(g)
        tied = [r for g in groups for r in g]
        swapped = list(tied)
        if len(groups) > 1:
            at = len(groups[0]) - 1 + sum(len(g) for g in groups[1:rnd.randrange(1, len(groups))])
            swapped[at], swapped[at + 1] = swapped[at + 1], swapped[at]
        shuffled = list(rows)
        rnd.shuffle(shuffled)
        for order in (tied, swapped, shuffled, list(reversed(tied))):
            sequence = [project(r) for r in order]
            print(json.dumps({"expected": expected, "answer": answer_sql(sequence, items),
                              "inOrder": in_order(sequence, rows, items, terms)}, ensure_ascii=False))


if __name__ == "__main__":
    main()
