#include "db/pg/PgConnInfo.h"
#include <QRegularExpression>
#include <libpq-fe.h>

namespace {

QString parsedPassword(const QString& conninfo)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    PQfreemem(error);
    QString password;
    for (PQconninfoOption* option = options; option && option->keyword; ++option)
        if (qstrcmp(option->keyword, "password") == 0 && option->val)
            password = QString::fromUtf8(option->val);
    PQconninfoFree(options);
    return password;
}

}  // namespace

QString WithoutPassword(const QString& message, const QString& conninfo)
{
    QString text = message;
    if (const QString password = parsedPassword(conninfo); !password.isEmpty())
        text.replace(password, QStringLiteral("***"));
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
