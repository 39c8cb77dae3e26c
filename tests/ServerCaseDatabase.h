#pragma once
// The shared cases' database on a server: the class database of the test's server, the cases'
// tables dropped before each case.
#include "PgServer.h"
#include "QueryCases.h"

class ServerCaseDatabase : public QueryCaseDatabase {
public:
    ServerCaseDatabase(PgServer& server, QString database) : server_(server), database_(std::move(database)) {}
    void Fresh(const QString& setup) override
    {
        QVERIFY2(server_.Exec(QStringLiteral("drop table if exists tib, t, big, nova, lide;") + setup, nullptr, database_),
                 qPrintable(server_.Error()));
    }
    void LoadSample() override { QVERIFY2(server_.LoadSample(database_), qPrintable(server_.Error())); }
    QStringList Column(const QString& sql) override
    {
        const QString out = server_.Output(sql, database_, QStringLiteral("NULL"));
        return out.isEmpty() ? QStringList() : out.split(u'\n');
    }

    void Run(const QString& sql) override
    {
        QVERIFY2(server_.Exec(sql, nullptr, database_), qPrintable(server_.Error()));
    }

private:
    PgServer& server_;
    QString database_;
};
