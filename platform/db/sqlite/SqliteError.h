#pragma once
// The one place where SQLite's result codes become the program's kinds of failure.
#include "db/DB.h"

struct sqlite3;

// The failure db has just met (rc, the call's result code): SQLite's own message, its extended
// result code, and the kind they stand for. offset: the place in the statement's text, if known.
// Without a connection (it could not be opened) the message is the code's general one.
EDatabaseError SqliteError(sqlite3* db, int rc, qsizetype offset = -1);
