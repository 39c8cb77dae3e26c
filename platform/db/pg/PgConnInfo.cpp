#include "db/pg/PgConnInfo.h"
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <vector>
#include <libpq-fe.h>

namespace {

// The password libpq reads from the string; false when it cannot read the string.
bool parsedPassword(const QString& conninfo, QString* password)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options)
        return false;
    for (PQconninfoOption* option = options; option && option->keyword; ++option)
        if (qstrcmp(option->keyword, "password") == 0 && option->val)
            *password = QString::fromUtf8(option->val);
    PQconninfoFree(options);
    return true;
}

// Where a password may stand in a string libpq cannot read: a URI's user:password@ (as written
// and percent-decoded), and everything after a password= setting, as the string's end is then
// unknown.
QStringList possiblePasswords(const QString& conninfo)
{
    QStringList found;
    if (const qsizetype scheme = conninfo.indexOf(QLatin1String("://")); scheme >= 0) {
        const QString rest = conninfo.mid(scheme + 3);
        const QString authority = rest.left(rest.indexOf(QRegularExpression(QStringLiteral("[/?]"))));
        if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
            if (const qsizetype colon = authority.left(at).indexOf(u':'); colon >= 0) {
                const QString written = authority.mid(colon + 1, at - colon - 1);
                found << written << QUrl::fromPercentEncoding(written.toUtf8());
            }
    }
    static const QRegularExpression setting(QStringLiteral(R"(password\s*=\s*)"), QRegularExpression::CaseInsensitiveOption);
    for (auto match = setting.globalMatch(conninfo); match.hasNext();)
        found << conninfo.mid(match.next().capturedEnd()).trimmed();
    found.removeAll(QString());
    return found;
}

}  // namespace

QString WithoutPassword(const QString& message, const QString& conninfo)
{
    QString text = message;
    QString parsed;
    const bool readable = parsedPassword(conninfo, &parsed);
    if (!parsed.isEmpty())
        text.replace(parsed, QStringLiteral("***"));
    // libpq quotes the part of a string it could not read, which may be a password or a piece
    // of one: a quoted word found within a possible password goes.
    const QStringList passwords = readable ? QStringList() : possiblePasswords(conninfo);
    for (const QString& password : passwords)
        text.replace(password, QStringLiteral("***"));
    static const QRegularExpression quoted(QStringLiteral(R"re("([^"]*)")re"));
    static const QRegularExpression word(QStringLiteral(R"(\w)"));
    std::vector<QRegularExpressionMatch> secret;
    for (auto match = quoted.globalMatch(text); match.hasNext();) {
        QRegularExpressionMatch m = match.next();
        const QString inside = m.captured(1);
        if (inside.contains(word)
            && std::any_of(passwords.begin(), passwords.end(), [&](const QString& p) { return p.contains(inside); }))
            secret.push_back(std::move(m));
    }
    for (auto m = secret.rbegin(); m != secret.rend(); ++m)
        text.replace(m->capturedStart(1), m->capturedLength(1), QStringLiteral("***"));
    // scheme://user:password@host → scheme://user:***@host
    static const QRegularExpression userinfo(QStringLiteral(R"((://[^:/@\s]*):[^@\s]*@)"));
    text.replace(userinfo, QStringLiteral("\\1:***@"));
    // password=value, password='quoted value' (and the URI query's password=value&…)
    static const QRegularExpression setting(
        QStringLiteral(R"((password\s*=\s*)('(?:[^'\\]|\\.)*'?|[^\s&'"]+))"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(setting, QStringLiteral("\\1***"));
    return text;
}

bool IsServerAddress(const QString& text)
{
    if (text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return true;
    static const QRegularExpression setting(QStringLiteral("^\\s*[A-Za-z_]+\\s*="));
    return setting.match(text).hasMatch();
}
