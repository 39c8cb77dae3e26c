// Program entry: the application object, the main window, the message loop.
#include "Unit1.h"
#include "toolkit/Application.h"

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
