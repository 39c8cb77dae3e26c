#pragma once
// A statement of the program's own on a server, with the values it binds as $1, $2 …: run as
// any command of the program's, so that a failure inside the user's transaction fails alone.
#include "db/pg/PgConnection.h"
#include <QStringList>

class PgEngine;

class PgOwnStatement {
public:
    // The placeholder of value, bound in turn.
    QString Bind(const QVariant& value);
    // "($1, $2)": a row of placeholders for values.
    QString BindRow(const TRow& values);
    PgResult Run(PgEngine& engine, const QString& sql) const;

private:
    QList<QVariant> values_;
};

// "(a, b)": names as a row, for comparing with a row of values.
QString NameRow(const QStringList& names);
