#pragma once
// The table behind a live result on a server, written and read by primary key. The result's
// fields name their table columns (Origin); the key's columns come last, hidden. Each write is
// one statement that writes only if the row still holds the values shown of it, and returns
// the row as the table holds it afterwards.
#include "db/LiveRows.h"
#include <vector>
#include <memory>

class PgEngine;

class PgTableRows : public LiveRows {
public:
    // target: the table's name, schema-qualified and quoted; keyColumns: how many of the last
    // fields are its primary key.
    PgTableRows(PgEngine& engine, QString target, std::vector<TField> fields, int keyColumns);

    TRow Update(const TRow& original, const Changes& changes, QString* readFailure) override;
    TRow Insert(const Changes& values, QString* readFailure) override;
    void Delete(const TRow& original) override;

    // The rows with these keys as the table holds them now, in no particular order; those gone
    // are missing.
    std::vector<TRow> Read(const std::vector<TRow>& keys);
    // The key of a row of the result: its last values; empty for a place whose row is unknown.
    TRow KeyOf(const TRow& row) const;
    int KeyColumns() const { return keyColumns_; }

private:
    QString columns() const;  // every field's column, as the result has them
    QString column(int field) const;
    // "AND c IS NOT DISTINCT FROM $n …": the fields the result shows still hold the values of original.
    QString sameValues(const TRow& original, class PgOwnStatement& statement) const;
    // Whether a row with the key is in the table (a write that met none tells why by it).
    bool exists(const TRow& key);

    std::shared_ptr<PgEngine> keep_;  // the engine outlives the session's switch to another
    PgEngine& engine_;
    QString target_;
    std::vector<TField> fields_;
    int keyColumns_;
    QString keyNames_;  // the key's columns as a row
    std::vector<int> shown_;  // the fields the result shows
};
