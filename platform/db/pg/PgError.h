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
EDatabaseError PgResultError(const pg_result* result, const pg_conn* conn, const QString& sql, TErrorKind stopAsked);
// A failure libpq met on the connection itself, told in message: the connection is lost if it
// is broken now.
EDatabaseError PgConnectionError(const pg_conn* conn, QString message);
