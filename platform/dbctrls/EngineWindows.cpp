/*
 * Shows the session's work in the GUI and settles an open transaction before the application ends.
 * The wait hooks are set on the shared Session by the first call, while each call with an
 * Application present adds an end query for its owner.
 */
#include "dbctrls/EngineWindows.h"
#include "db/FailureText.h"
#include "db/Session.h"
#include "toolkit/Application.h"
#include "toolkit/StatementWait.h"
#include <QCursor>
#include <QGuiApplication>

void ConnectEngineToWindows(QObject* owner)
{
    static bool connected = false;
    if (!connected) {
        connected = true;
        TSession::WaitHooks hooks;
        hooks.WorkBegins = [] {
            // Without a QGuiApplication there is no cursor to change. WorkEnds makes the same
            // test, because Qt stacks override cursors and each one set needs its own restore.
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        };
        hooks.WorkEnds = [] {
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                QGuiApplication::restoreOverrideCursor();
            CloseWindowsAskedToClose();
        };
        hooks.KeepPainted = &KeepWindowsPainted;
        hooks.LockWait = [](bool waiting) {
            if (waiting)
                ShowWaitSign(QStringLiteral("Jiný uživatel databáze právě drží řádek, který se má změnit (jeho"
                                            " transakce ještě neskončila), a příkaz na něj čeká. Čekání"
                                            " zastavíte klávesou Esc."));
            else
                HideWaitSign();
        };
        Session->SetWaitHooks(std::move(hooks));
    }
    if (Application)
        Application->AddEndQuery(owner, &AskToEndTransaction);
}

bool AskToEndTransaction()
{
    // With no Application there is nobody to ask, so ending goes ahead.
    if (!Session->InTransaction() || !Application)
        return true;
    const int answer = Application->MessageBox(
        QStringLiteral("Transakce nebyla ukončena. Mají se její změny uložit?"), QStringLiteral("Confirm"),
        MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    // Yes passes true and No passes false; a database error on either path cancels the ending.
    try {
        Session->EndTransaction(answer == IDYES);
    } catch (const EDatabaseError& e) {
        Application->ShowException(Exception(FailureMessage(e)));
        return false;
    }
    return true;
}
