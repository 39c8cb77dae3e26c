#pragma once
// The rows of a live result's statement in primary-key order, a page at a time: the user's
// statement, with the key's columns as its last result columns, read within bounds on the
// key. The statement's own conditions decide which rows belong; nothing is held between reads.
#include "db/pg/PgConnection.h"
#include <QSet>
#include <optional>
#include <vector>
#include <memory>

class PgEngine;

class PgKeyPages {
public:
    // keyedSql: the statement yielding the result's fields, the key last under keyNames.
    PgKeyPages(PgEngine& engine, QString keyedSql, QStringList keyNames);

    // The rows with keys after `after` and before `before` (each none for no bound), none of
    // the keys in skipped; keys in the row store's encoding.
    struct Range {
        std::optional<QByteArray> after, before;
        const QSet<QByteArray>* skipped = nullptr;
    };
    // Up to limit rows of range after passing offset of them, in key order or backwards from
    // the end; with keysOnly, the keys alone.
    std::vector<TRow> Read(const Range& range, bool backwards, qint64 limit, qint64 offset, bool keysOnly);
    qint64 Count(const Range& range);

private:
    QString from() const;
    // " WHERE …" for range; empty when it is every row.
    QString conditions(const Range& range, class PgOwnStatement& statement) const;
    QString bindKey(const QByteArray& key, class PgOwnStatement& statement) const;

    std::shared_ptr<PgEngine> keep_;  // the engine outlives the session's switch to another
    PgEngine& engine_;
    QString keyedSql_;
    QString keyRow_;
    QStringList keyNames_;
};
