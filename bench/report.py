#!/usr/bin/env python3
"""Prints the benchmark results in a folder of Google Benchmark JSON files as one table."""
import json
import pathlib
import platform
import sys

UNIT = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}  # to microseconds


class Within:
    """A goal for the program's own figure, not for its ratio: at most this many milliseconds."""

    def __init__(self, ms):
        self.ms = ms


# What a user sees painted, a PgDn or the first screen, whatever the cells hold.
PAINTED = Within(4)

# measure, the program's benchmark, raw SQLite's, goal for the ratio (None: no goal) or Within
PAIRS = [
    ("Open `select * from tib`, first screen ready", "BM_Quervo_FirstScreen", "BM_Raw_FirstScreen", 2.0),
    ("Ctrl+End (raw: `count(*)` of the query)", "BM_Quervo_CtrlEnd", "BM_Raw_Count", 1.5),
    ("Ctrl+End (raw: last 40 rows by rowid)", "BM_Quervo_CtrlEnd", "BM_Raw_LastRowsByRowid", None),
    ("Ctrl+Home after Ctrl+End (raw: first screen)", "BM_Quervo_CtrlHome", "BM_Raw_FirstRows", None),
    ("PgDn through 10,000 rows (raw: read them)", "BM_Quervo_PageDown10000", "BM_Raw_Read10000", 2.0),
    ("PgDn through 10,000 rows of `select * from tib where vek > 10` (raw: read them)", "BM_Quervo_PageDownWhere10000",
     "BM_Raw_ReadWhere10000", 2.0),
    ("Jump back to rows already read (raw: a screen by rowid)", "BM_Quervo_JumpBack", "BM_Raw_ScreenByRowid", 2.0),
    ("After Ctrl+End, the middle row of `select * from tib` (raw: a screen at `offset` half the rows)",
     "BM_Quervo_LiveMiddle", "BM_Raw_OffsetMiddle", 1.0),
    ("The same on a `tib` without every tenth row (rowids with holes)", "BM_Quervo_LiveMiddleHoles",
     "BM_Raw_OffsetMiddleHoles", 1.0),
    ("Ctrl+End on `select * from tib order by rowid desc` (raw: `count(*)`)", "BM_Quervo_CtrlEndRowidDesc",
     "BM_Raw_Count", 1.5),
    ("One cell edited and written back (raw: one committed update)", "BM_Quervo_CellEdit", "BM_Raw_UpdateOneRow", 1.2),
    ("ExecSQL `delete from tib where vek < 18`, 1M rows", "BM_Quervo_ExecDelete", "BM_Raw_ExecDelete", 1.2),
]

# On a PostgreSQL server of its own (bench_pg), beside libpq doing the least work.
PAIRS += [
    ("Server: open `select * from tib`, first screen ready (least: connect, `limit 40`)", "BM_PgQuervo_FirstScreen",
     "BM_PgLeast_FirstScreen", 2.0),
    ("Server: open `select * from tib order by id` (read-only), first screen ready (least: the same)",
     "BM_PgQuervo_FirstScreenReadOnly", "BM_PgLeast_FirstScreen", 2.0),
    ("Server: PgDn ×1000 (least: the next 40 rows by key, 1000 times)", "BM_PgQuervo_PageDown1000",
     "BM_PgLeast_PageDown1000", 2.0),
    ("Server: Ctrl+End on `select * from tib` (least: `count(*)`)", "BM_PgQuervo_CtrlEnd", "BM_PgLeast_Count", 1.5),
    ("Server: after Ctrl+End, the middle row (least: a screen at `offset` half the rows)", "BM_PgQuervo_Middle",
     "BM_PgLeast_OffsetMiddle", 1.0),
    ("Server: Ctrl+End on `select * from tib order by id`, read-only (least: `count(*)`)",
     "BM_PgQuervo_CtrlEndReadOnly", "BM_PgLeast_Count", None),
]

# Read-only results: the name in bench_read_only, and the statement.
READ_ONLY = [
    ("GroupBy", "select jmeno, count(*) from tib group by jmeno"),
    ("Join", "select a.jmeno, a.prijmeni, b.adresa from tib a join tib b on b.prijmeni = a.prijmeni limit 100000"),
    ("RowidDesc", "select * from tib order by rowid desc"),
    ("Expression", "select plat/vek as x from tib"),
    ("OrderBy", "select * from tib order by jmeno"),
]
for name, sql in READ_ONLY:
    PAIRS += [
        (f"Open `{sql}`, first screen", f"BM_Quervo_Open{name}", f"BM_Raw_Open{name}", 2.0),
        (f"Open and Ctrl+End at once (raw: stepping it through once)", f"BM_Quervo_OpenCtrlEnd{name}",
         f"BM_Raw_StepThrough{name}", 1.2 if name in ("OrderBy", "GroupBy") else 1.5),
        (f"Ctrl+End after it let go of the file (raw: stepping it through once)", f"BM_Quervo_CtrlEnd{name}",
         f"BM_Raw_StepThrough{name}", None),
        (f"Open and Ctrl+End at once (raw: stepping it through once, reading every value)",
         f"BM_Quervo_OpenCtrlEnd{name}", f"BM_Raw_StepThroughReading{name}", None),
        (f"Back to the middle after Ctrl+End (raw: a screen by rowid)", f"BM_Quervo_BackToMiddle{name}",
         "BM_Raw_ScreenByRowid", 2.0),
    ]
PAIRS += [
    ("Open `select * from tib order by prijmeni desc`, a pause (the program idle long enough to read on), Ctrl+End "
     "(raw: stepping it through once, reading every value)", "BM_Quervo_OpenPauseCtrlEndOrderByDesc",
     "BM_Raw_StepThroughReadingOrderByDesc", 1.2),
]
# Paging figures are of one step: a PgDn (raw: reading its rows), the mean of 100.
PAIRS += [
    ("10,000 cells of 100 KB: open, first screen painted (raw: read it)", "BM_Quervo_HeavyOpen", "BM_Raw_HeavyScreen",
     PAINTED),
    ("10,000 cells of 100 KB: open, first screen ready, not painted (raw: read it)", "BM_Quervo_HeavyOpenReady",
     "BM_Raw_HeavyScreen", None),
    ("A screen of 100 KB cells read, not painted (against a screen of short cells)", "BM_Quervo_HeavyOpenReady",
     "BM_Quervo_LightOpenReady", 2.0),
    ("10,000 cells of 100 KB: a PgDn, painted, mean of 100 (raw: read its rows)", "BM_Quervo_HeavyPageDown",
     "BM_Raw_HeavyPaged", PAINTED),
    ("Short cells (`select * from tib`): a PgDn, painted, mean of 100 (raw: read its rows)", "BM_Quervo_LightPageDown",
     "BM_Raw_LightPaged", PAINTED),
    ("100 KB cells: a PgDn, painted (against the same on short cells)", "BM_Quervo_HeavyPageDown",
     "BM_Quervo_LightPageDown", None),
    ("Down ×10, Up ×10, five times: a move, painted (against a PgDn painted, short cells)", "BM_Quervo_MovesPainted",
     "BM_Quervo_LightPageDown", None),
    ("One cell of 10 MB among short rows: open, first screen painted (raw: read it)", "BM_Quervo_HugeCellOpen",
     "BM_Raw_HugeCellScreen", PAINTED),
    ("The same screen painted again (raw: reading it)", "BM_Quervo_HugeCellRepaint", "BM_Raw_HugeCellScreen", None),
]
# Checking a learner's answer: the answer and the task's statement compared, against stepping the
# two statements through, reading every value; and a change task's copy of its table.
for name, what in [("Unsorted", "a right answer, not sorted"), ("Sorted", "a right answer, sorted with ties"),
                   ("SortedByHiddenKey", "a right answer, sorted by a column it does not show"),
                   ("SortedNocaseHiddenKey", "a right answer, sorted by a nocase column it does not show"),
                   ("SortedWrongOrder", "sorted rows in the wrong order"),
                   ("OneIntegerWrong", "one integer wrong"), ("OneRealWrong", "one real wrong"),
                   ("OtherOrder", "a right answer in another order"),
                   ("RealsWithin", "a right answer, its reals ~4e-10 off"),
                   ("SortedRealsWithin", "a right answer, sorted with ties, its reals ~4e-10 off"),
                   ("OtherOrderRealsWithin", "a right answer in another order, its reals ~4e-10 off"),
                   ("ExtraRow", "a row that should not be there"), ("RowMissing", "one row missing"),
                   ("WrongOrder", "the right rows in the wrong order")]:
    PAIRS.append((f"Answer check, {what} (raw: both statements stepped through)", f"BM_Quervo_CheckQuery/{name}",
                  f"BM_Raw_BothStatements/{name}", 2.0))
PAIRS += [
    ("Change task: copying a 40-row table out of a 1M-row file (raw: backup of the whole file)",
     "BM_Quervo_SnapshotTake/40RowsIn1MRowFile", "BM_Raw_BackupWholeFile/40RowsIn1MRowFile", None),
    ("Change task: copying a 100k-row table alone in its file (raw: backup of the whole file)",
     "BM_Quervo_SnapshotTake/100KRowTable", "BM_Raw_BackupWholeFile/100KRowTable", None),
]
# Benchmarks without a rows argument that are not on 1M rows.
ROWS = {"BM_Quervo_HeavyOpen": "10k", "BM_Quervo_HeavyOpenReady": "10k", "BM_Quervo_HeavyPageDown": "10k",
        "BM_Quervo_LightPageDown": "100k", "BM_Quervo_MovesPainted": "100k", "BM_Quervo_HugeCellOpen": "1k",
        "BM_Quervo_HugeCellRepaint": "1k", "BM_Quervo_SnapshotTake/40RowsIn1MRowFile": "40",
        "BM_Quervo_SnapshotTake/100KRowTable": "100k"}


def load(folder):
    runs, context = {}, {}
    for f in sorted(pathlib.Path(folder).glob("*.json")):
        data = json.loads(f.read_text())
        context = context or data.get("context", {})
        for b in data["benchmarks"]:
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = b.get("run_name", b["name"]).split("/iterations:")[0]
            runs[name] = b
    return runs, context


def micros(b):
    """The figure of one step where a benchmark counts its steps, else of one run."""
    return b["real_time"] * UNIT[b["time_unit"]] / b.get("steps", 1)


def verdict(goal, ours, ratio):
    if goal is None:
        return "—"
    if isinstance(goal, Within):
        return f"≤ {goal.ms:g} ms {'✓' if ours <= goal.ms * 1e3 else '✗'}"
    return f"≤ {goal:g}× {'✓' if ratio <= goal else '✗'}"


def show(us):
    if us >= 1e5:
        return f"{us / 1e3:.0f} ms"
    if us >= 1e3:
        return f"{us / 1e3:.1f} ms"
    return f"{us:.0f} µs"


def sizes(runs, prefix):
    found = []
    for name in runs:
        if name == prefix:
            found.append("")
        elif name.startswith(prefix + "/rows:"):
            found.append(name[len(prefix):])
    return sorted(found, key=lambda s: int(s.split(":")[1]) if s else 0)


def label(size):
    if not size:
        return "1M"
    n = int(size.split(":")[1])
    if n < 1000:
        return str(n)
    return f"{n // 1000000}M" if n >= 1000000 else f"{n // 1000}k"


def main(folder):
    runs, context = load(folder)
    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    print(f"Measured {context.get('date', '?')[:10]} on {platform.node()}: {cpu}, "
          f"{context.get('num_cpus', '?')} CPUs, {platform.system()} {platform.release()}; "
          "medians of 5 runs, tables in the page cache.\n")
    print("| measure | rows | Quervo | raw SQLite | ratio | goal |")
    print("|---|---|---|---|---|---|")
    for measure, ours, raw, goal in PAIRS:
        for size in sizes(runs, ours):
            a, b = runs.get(ours + size), runs.get(raw + size) or runs.get(raw)
            if not a or not b:
                continue
            ratio = micros(a) / micros(b)
            rows = ROWS.get(ours, label(size)) if not size else label(size)
            print(f"| {measure} | {rows} | {show(micros(a))} | {show(micros(b))} | {ratio:.2f}× "
                  f"| {verdict(goal, micros(a), ratio)} |")
    print()
    for prefix, what in [("BM_Quervo_Memory/", "`select * from tib`"),
                         ("BM_Quervo_MemoryRowidDesc/", "`select * from tib order by rowid desc`"),
                         ("BM_Quervo_MemoryOrderBy/", "`select * from tib order by jmeno`")]:
        mem = next((b for n, b in runs.items() if n.startswith(prefix)), None)
        if mem:
            print(f"Memory (RSS) at 10M rows, {what}: idle {mem['idle_MB']:.0f} MB; peak after opening "
                  f"+{mem['open_above_idle_MB']:.1f} MB, after Ctrl+End +{mem['end_above_idle_MB']:.1f} MB "
                  "(goal: at most +50 MB).")
    heavy = next((b for n, b in runs.items() if n.startswith("BM_Quervo_HeavyMemory")), None)
    if heavy:
        print(f"Memory (RSS) with cells of 100 KB: peak after paging through 1,000 rows "
              f"+{heavy['paged_above_idle_MB']:.1f} MB above idle (goal: at most +50 MB).")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build-bench/bench/results")
