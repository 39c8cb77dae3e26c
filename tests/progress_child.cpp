// A second run of the program saving practice progress, raced against another by test_task_sets:
//   progress_child FILE PREFIX COUNT   waits for a line on stdin, then solves the tasks
//                                      PREFIX0 … PREFIX{COUNT-1} of the set "sada" one by one,
//                                      saving after each
#include "practice/Progress.h"
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    TaskSet set;
    set.Id = QStringLiteral("sada");
    for (int i = 0; i < std::atoi(argv[3]); ++i)
        set.Tasks.append({prefix + QString::number(i), QStringLiteral("text"), QStringLiteral("select %1").arg(i)});
    Progress progress(QString::fromLocal8Bit(argv[1]));
    std::string go;
    std::getline(std::cin, go);
    for (int i = 0; i < set.Tasks.size(); ++i) {
        progress.SetSolved(set, i);
        if (!progress.Save()) {
            std::printf("error %s\n", qPrintable(progress.Error()));
            return 1;
        }
    }
    return 0;
}
