#include "db/sqlite/SqliteError.h"
#include "db/Session.h"
#include <QRegularExpression>
#include <sqlite3.h>

namespace {

// SQLite gives every fault of the writing and of the names the same code, SQLITE_ERROR, and
// tells them apart only in its message: here, and nowhere else, the message is read for the
// kind and for what it names. Its messages are never translated.
void classifyError(EDatabaseError& error)
{
    static const QRegularExpression syntax(QStringLiteral("^near \"(.*)\": syntax error$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression unrecognized(QStringLiteral("^unrecognized token: \"(.*)\"$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression noTable(QStringLiteral("^no such table: (.*)$"));
    static const QRegularExpression noColumn(QStringLiteral("^no such column: (.*)$"));
    QRegularExpressionMatch m;
    if ((m = syntax.match(error.Message)).hasMatch()) {
        error.Kind = TErrorKind::Syntax;
    } else if (error.Message == QLatin1String("incomplete input")) {
        error.Kind = TErrorKind::Incomplete;
    } else if ((m = unrecognized.match(error.Message)).hasMatch()) {
        // The token runs from an opening quote to the end of the text when nothing closes it.
        const QString token = m.captured(1);
        error.Kind = token.startsWith(u'\'') || token.startsWith(u'"') ? TErrorKind::UnclosedQuote
                                                                         : TErrorKind::UnknownCharacter;
    } else if ((m = noTable.match(error.Message)).hasMatch()) {
        error.Kind = TErrorKind::NoSuchTable;
    } else if ((m = noColumn.match(error.Message)).hasMatch()) {
        error.Kind = TErrorKind::NoSuchColumn;
    }
    if (m.hasMatch())
        error.Name = m.captured(1);
}

TErrorKind kindOf(int code)
{
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        return TErrorKind::Constraint;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return TErrorKind::Busy;
    case SQLITE_READONLY:
        return TErrorKind::ReadOnly;
    case SQLITE_FULL:
        return TErrorKind::DiskFull;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return TErrorKind::PermissionDenied;
    case SQLITE_CANTOPEN:
        return TErrorKind::CannotOpen;
    case SQLITE_INTERRUPT:
        // Only the session's progress handler interrupts a statement: it knows why.
        return Session->StopKind();
    default:
        return TErrorKind::Other;
    }
}

}  // namespace

EDatabaseError SqliteError(sqlite3* db, int rc, qsizetype offset)
{
    // A call's own result is the primary code unless extended codes are on; the connection
    // keeps the extended one of the same failure.
    int code = rc;
    if (db && (sqlite3_extended_errcode(db) & 0xff) == (rc & 0xff))
        code = sqlite3_extended_errcode(db);
    EDatabaseError error(kindOf(code), QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)), offset);
    error.Code = QString::number(code);
    if ((code & 0xff) == SQLITE_ERROR)
        classifyError(error);
    return error;
}
