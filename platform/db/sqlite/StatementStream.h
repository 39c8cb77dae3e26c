#pragma once
// A read-only result's rows on a file: its statement stepped, each row kept in the row store
// straight from the engine's values.
#include "db/StoredSource.h"
#include "db/sqlite/Statement.h"
#include <vector>

struct sqlite3_value;

class StatementStream : public RowStream, private RowStore::Encoder {
public:
    StatementStream(Statement&& stmt, int columns) : stmt_(std::move(stmt)), columns_(columns) {}

    bool Next() override { return stmt_.Step(); }  // at the end it resets: the read lock goes at once
    bool Running() const override;
    void Stop() override { stmt_.Reset(); }
    void AppendTo(RowStore& store) override { store.Append(*this); }
    bool Matches(RowStore& store, qint64 index) override { return store.Matches(index, columns_, *this); }
    const void* ReadsThrough() const override { return stmt_.Connection(); }
    bool BlocksWriters() const override;

private:
    void Encode(RowStore& store, QByteArray& into) override;

    Statement stmt_;
    int columns_;
    std::vector<sqlite3_value*> values_;  // the current row's values
};
