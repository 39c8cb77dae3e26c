#pragma once
// What may be said about a connection string: whether a text is one, and a message about it
// with its password taken out.
#include <QString>

// Whether text names a PostgreSQL server rather than a file: a postgresql:// or postgres://
// URI, or key=value settings (a first word followed by =).
bool IsServerAddress(const QString& text);

// The message with every trace of a password in conninfo removed: the password's value, as
// libpq reads it from the string, and the password part of anything that looks like a URI's
// user:password@ or a password=… setting, in case libpq could not read the string at all.
QString WithoutPassword(const QString& message, const QString& conninfo);
