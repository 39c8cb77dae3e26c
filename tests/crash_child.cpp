// A program that writes through the query component and is killed by test_crash_safety:
//   crash_child exec FOLDER   runs a long update with ExecSQL, saying "start" first
//   crash_child grid FOLDER   writes one row through a live result, says "written", waits
#include "db/DBTables.h"
#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
    const QString mode = QString::fromLocal8Bit(argv[1]);
    TQuery query;
    try {
        if (mode == QLatin1String("exec")) {
            query.SQL->Add(QStringLiteral("update tib set vek = vek + 1000, adresa = adresa || printf('%.200c', 'x')"));
            std::puts("start");
            std::fflush(stdout);
            query.ExecSQL();
            std::puts("done");
        } else {
            query.RequestLive = true;
            query.SQL->Add(QStringLiteral("select * from tib"));
            query.Open();
            query.SetFieldText(3, QStringLiteral("77"));
            query.Post();
            std::puts("written");
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    } catch (const EDatabaseError& e) {
        std::printf("error %s\n", qPrintable(e.Message));
        return 1;
    }
    std::fflush(stdout);
    return 0;
}
