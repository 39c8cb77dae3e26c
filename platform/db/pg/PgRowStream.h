#pragma once
// A read-only result's rows as a server's stream delivers them, one at a time in single-row
// mode, with no transaction. The engine runs one command at a time: another one stops the
// stream, and the next row asked for runs the statement again.
#include "db/StoredSource.h"
#include <memory>

class PgEngine;

class PgRowStream : public RowStream {
public:
    PgRowStream(PgEngine& engine, QString sql);
    ~PgRowStream() override;

    bool Next() override;
    bool Running() const override { return running_; }
    void Stop() override;
    void AppendTo(RowStore& store) override { store.Append(row_); }
    bool Matches(RowStore& store, qint64 index) override { return store.Matches(index, row_); }
    const void* ReadsThrough() const override { return nullptr; }

private:
    std::shared_ptr<PgEngine> keep_;  // the engine outlives the session's switch to another
    PgEngine& engine_;
    QString sql_;
    bool running_ = false;
    TRow row_;
};
