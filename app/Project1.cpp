// Program entry: the application object, the main window, the message loop.
#include "Unit1.h"
#include "db/Session.h"
#include "toolkit/Application.h"
#include <QCoreApplication>

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    // quervo PATH works on the SQLite file PATH; without it, on quervo.db in the working directory.
    if (const QStringList args = QCoreApplication::arguments(); args.size() > 1)
        Session->SetDatabase(args.at(1));
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
