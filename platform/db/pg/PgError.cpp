#include "db/pg/PgError.h"
#include "sql/SqlTokens.h"
#include <libpq-fe.h>
#include <QByteArray>

namespace {

QString trimmed(const char* message)
{
    return QString::fromUtf8(message ? message : "").trimmed();
}

// The server names a place as a 1-based count of characters; a QString counts UTF-16 units.
qsizetype offsetOf(const QString& sql, const char* position)
{
    if (!position)
        return -1;
    qsizetype characters = QByteArray(position).toLongLong() - 1;
    if (characters < 0)
        return -1;
    qsizetype i = 0;
    while (i < sql.size() && characters > 0) {
        i += sql[i].isHighSurrogate() && i + 1 < sql.size() ? 2 : 1;
        --characters;
    }
    return i;
}

// The token the server's place points at, as an index; -1 where none starts there.
int tokenAt(const std::vector<SqlText::Token>& tokens, qsizetype offset)
{
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].pos == offset)
            return int(i);
    return -1;
}

bool isName(const SqlText::Token& token)
{
    return token.kind == SqlText::Token::Word || token.kind == SqlText::Token::QuotedName;
}

// The name at the token, a qualified one whole (t.jmeno), unquoted as the statement writes it.
QString nameFrom(const QString& sql, const std::vector<SqlText::Token>& tokens, int at)
{
    QString name = SqlText::NameOf(sql, tokens[at]);
    for (size_t i = at + 1; i + 1 < tokens.size() && tokens[i].is(sql, ".") && isName(tokens[i + 1]); i += 2)
        name += u'.' + SqlText::NameOf(sql, tokens[i + 1]);
    return name;
}

// A fault of the writing (42601): the server's code is the same for a statement cut short, a
// quote never closed and a misplaced token; the place it names tells them apart.
void classifySyntax(const QString& sql, EDatabaseError& error)
{
    const std::vector<SqlText::Token> tokens = SqlText::Tokenize(sql);
    const SqlText::Run run = error.Offset >= 0 && error.Offset < sql.size() ? SqlText::RunAt(sql, error.Offset)
                                                                             : SqlText::Run{};
    if (run.kind == SqlText::Run::Quoted && !run.closed) {
        error.Kind = TErrorKind::UnclosedQuote;
    } else if (error.Offset >= 0 && (tokens.empty() || error.Offset >= tokens.back().pos + tokens.back().len)) {
        error.Kind = TErrorKind::Incomplete;  // the place is the end of the text
    } else if (const int at = tokenAt(tokens, error.Offset); at >= 0) {
        error.Name = tokens[at].text(sql).toString();
    }
}

void nameAtPlace(const QString& sql, EDatabaseError& error)
{
    const std::vector<SqlText::Token> tokens = SqlText::Tokenize(sql);
    if (const int at = tokenAt(tokens, error.Offset); at >= 0 && isName(tokens[at]))
        error.Name = nameFrom(sql, tokens, at);
}

TErrorKind kindOf(const QByteArray& state, TErrorKind stopAsked)
{
    if (state == "57014")  // query_canceled: one the program did not ask for is statement_timeout's
        return stopAsked != TErrorKind::Other ? stopAsked : TErrorKind::StoppedByTimeLimit;
    if (state == "55P03" || state == "40P01")  // lock_not_available (lock_timeout, NOWAIT), deadlock
        return TErrorKind::LockWait;
    // The session was ended: by an administrator's pg_terminate_backend or a shutdown (which
    // the code does not tell apart), or by the server's idle timeouts.
    if (state == "57P01" || state == "25P03" || state == "57P05" || state.startsWith("08"))
        return TErrorKind::ConnectionLost;
    if (state == "57P02" || state == "57P03")  // crash_shutdown, cannot_connect_now
        return TErrorKind::ServerRestarted;
    if (state == "42601")
        return TErrorKind::Syntax;
    if (state == "42P01")
        return TErrorKind::NoSuchTable;
    if (state == "42703")
        return TErrorKind::NoSuchColumn;
    if (state.startsWith("23"))
        return TErrorKind::Constraint;
    if (state == "25006")
        return TErrorKind::ReadOnly;
    if (state == "53100")
        return TErrorKind::DiskFull;
    if (state == "42501")
        return TErrorKind::PermissionDenied;
    return TErrorKind::Other;
}

}  // namespace

EDatabaseError PgResultError(const PGresult* result, const PGconn* conn, const QString& sql, TErrorKind stopAsked,
                             const QByteArray& endedBy)
{
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (!primary) {
        QString message = trimmed(result ? PQresultErrorMessage(result) : nullptr);
        if (message.isEmpty())
            message = trimmed(PQerrorMessage(conn));
        return PgConnectionError(conn, message, endedBy);
    }
    const QByteArray state(PQresultErrorField(result, PG_DIAG_SQLSTATE));
    EDatabaseError error(kindOf(state, stopAsked), trimmed(primary),
                         offsetOf(sql, PQresultErrorField(result, PG_DIAG_STATEMENT_POSITION)));
    error.Code = QString::fromLatin1(state);
    if (error.Kind == TErrorKind::Syntax)
        classifySyntax(sql, error);
    else if (error.Kind == TErrorKind::NoSuchTable || error.Kind == TErrorKind::NoSuchColumn)
        nameAtPlace(sql, error);
    return error;
}

EDatabaseError PgConnectionError(const PGconn* conn, QString message, const QByteArray& endedBy)
{
    if (PQstatus(conn) != CONNECTION_BAD)
        return EDatabaseError(std::move(message));
    EDatabaseError error(endedBy.isEmpty() ? TErrorKind::ConnectionLost : kindOf(endedBy, TErrorKind::Other),
                         std::move(message));
    error.Code = QString::fromLatin1(endedBy);
    return error;
}

bool PgEndsSession(const QByteArray& state)
{
    // The server says so only as a warning where another process crashed (57P02).
    const TErrorKind kind = kindOf(state, TErrorKind::Other);
    return kind == TErrorKind::ConnectionLost || kind == TErrorKind::ServerRestarted;
}
