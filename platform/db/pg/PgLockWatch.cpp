/*
 * Asks over a connection of its own, at a limited pace, whether another session blocks the one
 * running the command.
 */
#include "db/pg/PgLockWatch.h"

PgLockWatch::PgLockWatch(QString conninfo, PgConnection::Progress progress)
    : conn_(std::move(conninfo), "quervo (lock watch)")
{
    conn_.SetProgress(std::move(progress));
}

std::optional<bool> PgLockWatch::Check(int pid, qint64 elapsedMs)
{
    if (pid == 0 || elapsedMs < FirstAskMs) {
        askedAtMs_ = -1;  // a new command begins
        return std::nullopt;
    }
    // An ask at 500 ms silences 1200 and lets 1500 ask; an elapsedMs below the last ask means
    // another command, asked about at once.
    if (askedAtMs_ >= 0 && elapsedMs >= askedAtMs_ && elapsedMs - askedAtMs_ < AskEveryMs)
        return std::nullopt;
    askedAtMs_ = elapsedMs;
    try {
        return !conn_.Exec(QStringLiteral("select 1 where cardinality(pg_blocking_pids($1)) > 0"), {pid}).Rows.empty();
    } catch (const EDatabaseError&) {
        conn_.Close();  // the next ask connects again
        return false;
    }
}
