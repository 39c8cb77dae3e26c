#pragma once
// The one place where PostgreSQL's SQLSTATEs, and libpq's own failures, become the program's
// kinds of failure.
#include "db/DB.h"

struct pg_conn;
struct pg_result;

// The failure a result reports: the server's own sentence (without libpq's "ERROR:" and detail
// lines), its SQLSTATE and kind, and its place in sql; libpq's whole message where the server
// sent none (the connection broke). stopAsked: the stop the program asked for while the
// statement ran (StoppedByUser or StoppedByTimeLimit), Other where it asked for none.
// endedBy: the SQLSTATE of a notice in which the server said why it ends the session, if one came.
EDatabaseError PgResultError(const pg_result* result, const pg_conn* conn, const QString& sql, TErrorKind stopAsked,
                             const QByteArray& endedBy);
// A failure libpq met on the connection itself, told in message: where the connection is
// broken now, lost, or the server restarting as a notice (endedBy) said.
EDatabaseError PgConnectionError(const pg_conn* conn, QString message, const QByteArray& endedBy);
// Whether a notice's SQLSTATE says that the server ends the session.
bool PgEndsSession(const QByteArray& state);
