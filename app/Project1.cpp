// Program entry: the application object, the main window, the message loop.
#include "Unit1.h"
#include "db/Session.h"
#include "toolkit/Application.h"
#include <QCoreApplication>

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    // quervo [--ulohy[=FILE]] [PATH]: PATH is the SQLite file to work on (without it, quervo.db
    // in the working directory); --ulohy opens the practice window at start, with the tasks of
    // FILE or the built-in ones.
    bool practice = false;
    QString taskFile;
    QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && (args.first() == QLatin1String("--ulohy") || args.first().startsWith(QLatin1String("--ulohy=")))) {
        practice = true;
        taskFile = args.takeFirst().mid(int(sizeof("--ulohy=")) - 1);
    }
    if (!args.isEmpty())
        Session->SetDatabase(args.first());
    Application->Initialize();
    Application->CreateForm(Form1);
    Form1->PracticeAtStart = practice;
    Form1->PracticeFile = taskFile;
    Application->Run();
    return 0;
}
