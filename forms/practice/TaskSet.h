#pragma once
// The practice tasks: a built-in set for the sample table tib, and teachers' own sets read from
// plain UTF-8 text files.
#include <QList>
#include <QString>
#include <QStringList>

struct PracticeTask {
    QString Title;     // short, for the list
    QString Text;      // the whole assignment, shown to the learner
    QString Expected;  // the expected statement; never shown
    int Line = 0;      // where the task starts in its file (0 for built-in tasks)
    // Whether the expected statement changes data (it begins with delete, insert, update or
    // replace, after any spaces and comments): the learner answers through ExecSQL and the
    // changed table is checked.
    bool IsChange() const;
};

// Whether a statement is a delete, insert, update or replace (common tables before it allowed).
bool ChangesRows(const QString& statement);

struct TaskSet {
    QString Id;    // what progress is kept under: "vestavene", or the file's canonical absolute path
    QString Name;  // shown in the window's caption
    QList<PracticeTask> Tasks;
    // Czech messages, one per fault, each naming its line; the tasks without faults still load.
    QStringList Faults;
};

TaskSet BuiltInTasks();
// Never throws: a file that cannot be read (missing, over 1 MB, not UTF-8, empty) gives an
// empty set with one fault.
TaskSet ReadTaskFile(const QString& path);
