/*
 * Moves a test into the folder of dir_ for the lifetime of a TestFolder and puts the old current
 * directory back afterwards. Exec and Column reach the database there through SQLite connections
 * of their own, opened and closed within the call, so they see what is in the file, not what
 * Session holds. Count and the two table loaders build on them.
 */
#include "TestFolder.h"
#include "db/Session.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <sqlite3.h>

TestFolder::TestFolder() : previous_(QDir::currentPath())
{
    Session->Close();
    QDir::setCurrent(dir_.path());
}

TestFolder::~TestFolder()
{
    // Runs before dir_ is destroyed, since members go after the destructor's body.
    Session->Close();
    QDir::setCurrent(previous_);
}

QString TestFolder::DatabasePath() const
{
    return dir_.filePath(QStringLiteral("quervo.db"));
}

void TestFolder::Exec(const QString& sql) const
{
    sqlite3* db = nullptr;
    QVERIFY2(sqlite3_open(DatabasePath().toUtf8().constData(), &db) == SQLITE_OK, "open test database");
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    // Copied because err is freed next; the check waits until the end, as a failing QVERIFY2
    // returns at once and would skip the close.
    const QByteArray message = err ? QByteArray(err) : QByteArray();
    sqlite3_free(err);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, message.constData());
}

QStringList TestFolder::Column(const QString& sql) const
{
    QStringList values;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(DatabasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, so it is closed here too.
        sqlite3_close(db);
        return {QStringLiteral("<cannot open>")};
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        values << QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            values << (text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QStringLiteral("NULL"));
        }
    }
    // Must precede the close, which a live statement would block; after a failed prepare stmt is
    // null and this does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return values;
}

qint64 TestFolder::Count(const QString& table) const
{
    const QStringList v = Column(QStringLiteral("select count(*) from [%1]").arg(table));
    return v.size() == 1 ? v.first().toLongLong() : -1;
}

void TestFolder::LoadSample() const
{
    QFile script(QStringLiteral(QUERVO_SOURCE_DIR "/sample/tib.sql"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    Exec(QString::fromUtf8(script.readAll()));
}

void MakeSmallTib(const TestFolder& folder)
{
    folder.Exec(QStringLiteral(
        "create table tib (jmeno text, prijmeni text, adresa text, vek integer, plat real);"
        "insert into tib values ('Petr', 'Novák', 'Praha', 34, 32500),"
        " ('Jana', 'Veselá', 'Brno', 16, 4500), ('Voze', 'Marek', 'Zlín', 62, 36100);"));
}

void BackToIdle()
{
    // Delivers posted events at least once, then again while Session reports idle work.
    do
        QCoreApplication::sendPostedEvents();
    while (Session->IdleWorkPending());
}
