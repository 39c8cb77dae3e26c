#pragma once
// What the learner has done in each task set: which tasks are solved and which one they were
// on, kept between runs in one file in the user's data folder. Loading never writes; Save
// writes only what changed since, so the file appears once the practice window has been used.
#include "practice/TaskSet.h"
#include <QHash>
#include <QSet>
#include <QString>

class Progress {
public:
    // progress.json in the user's data folder.
    static QString DefaultFile();
    // Reads the file; a missing, unreadable or corrupt one gives an empty start (Error() says
    // so for the last two) and is never changed by reading.
    explicit Progress(const QString& file = DefaultFile());

    bool IsSolved(const TaskSet& set, int task) const;
    void SetSolved(const TaskSet& set, int task, bool solved = true);
    int SolvedCount(const TaskSet& set) const;
    // The task the learner was on; 0 when none is kept or it is no longer in the set.
    int CurrentTask(const TaskSet& set) const;
    void SetCurrentTask(const TaskSet& set, int task);

    // Writes what changed since loading or the last Save into what the file holds now, under
    // a lock beside it: another run of the program may have solved other tasks, of this set
    // or others, and those stay. Does nothing when nothing changed. False, with a Czech
    // message in Error(), when the file cannot be written (the old one then stays whole) or
    // is a symbolic link, which is never followed: the progress stays in memory and a later
    // Save tries again.
    bool Save();
    QString Error() const { return error_; }

    // What a task is known by: its title and a hash of its expected statement's tokens, so
    // that reordering the tasks or re-spacing a statement keeps the progress, and a task whose
    // title or statement changed starts afresh.
    static QString TaskKey(const PracticeTask& task);

private:
    struct SetProgress {
        QSet<QString> solved;
        QString current;
    };
    using Sets = QHash<QString, SetProgress>;
    // What this run did to a set since the last Save: tasks marked solved (true) or not, and
    // whether it moved to another task.
    struct SetChanges {
        QHash<QString, bool> solved;
        bool current = false;
    };
    enum class FileState { Missing, Read, Corrupt, Link };
    FileState read(Sets* sets) const;
    bool write(const Sets& sets);

    QString file_;
    Sets sets_;
    QHash<QString, SetChanges> changed_;
    QString error_;
};
