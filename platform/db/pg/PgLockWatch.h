#pragma once
// Whether the program's session waits for a lock another session holds (a row another user
// has locked, say), asked from a connection of its own: the server tells the waiting session
// nothing until the wait ends.
#include "db/pg/PgConnection.h"
#include <optional>

class PgLockWatch {
public:
    // progress: asked while the watch waits for the server, as the command's own connection
    // asks it, so that Esc and the time limit stop the watch as well.
    PgLockWatch(QString conninfo, PgConnection::Progress progress);

    // Called as a command runs, elapsedMs into it, on the session of server process pid: from
    // FirstAskMs on, and then every AskEveryMs, asks whether that session waits for another's
    // lock; nothing (not asked this time) otherwise. A watch that cannot ask says no.
    std::optional<bool> Check(int pid, qint64 elapsedMs);
    void Close() { conn_.Close(); }

    static constexpr qint64 FirstAskMs = 500;
    static constexpr qint64 AskEveryMs = 1000;

private:
    PgConnection conn_;
    qint64 askedAtMs_ = -1;  // into the command asked about last
};
