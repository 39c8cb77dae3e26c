/*
 * Opens web addresses through the desktop and sounds beeps through a replaceable hook.
 */
#include "shell/ShellApi.h"
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

namespace {
// Built on first use, so it does not depend on the order in which files initialise their statics.
std::function<void(unsigned)>& beepHook()
{
    static std::function<void(unsigned)> hook;
    return hook;
}
}  // namespace

HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* directory, int showCommand)
{
    Q_UNUSED(owner);
    Q_UNUSED(parameters);
    Q_UNUSED(directory);
    Q_UNUSED(showCommand);
    // A null verb counts as "open"; 0 means refused before the address is looked at.
    if (!file || (verb && qstrcmp(verb, "open") != 0))
        return 0;
    const QUrl url(QString::fromLocal8Bit(file));
    // Only web addresses are handed on: nothing else is ever opened or run from here.
    if (url.scheme() != u"http" && url.scheme() != u"https")
        return 2;
    // 42 is simply above 32, the limit callers test for success.
    return QDesktopServices::openUrl(url) ? 42 : 2;
}

bool MessageBeep(unsigned type)
{
    if (beepHook())
        beepHook()(type);
    else
        QApplication::beep();
    return true;
}

void SetBeepHook(std::function<void(unsigned)> hook)
{
    beepHook() = std::move(hook);
}
