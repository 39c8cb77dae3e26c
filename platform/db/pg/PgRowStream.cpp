/*
 * Pulls rows from the engine's stream one by one, starting the statement on demand.
 */
#include "db/pg/PgRowStream.h"
#include "db/pg/PgEngine.h"

PgRowStream::PgRowStream(PgEngine& engine, QString sql)
    : keep_(engine.shared_from_this()), engine_(engine), sql_(std::move(sql))
{
}

PgRowStream::~PgRowStream()
{
    Stop();
}

bool PgRowStream::Next()
{
    if (!running_) {
        engine_.StartStream(this, sql_, [this] { running_ = false; });
        running_ = true;
    }
    bool row = false;
    try {
        row = engine_.NextRow(row_);
    } catch (const EDatabaseError&) {
        running_ = false;  // the stream ended with the failure
        throw;
    }
    // At the end this turns false, so a further call runs the statement again instead of reporting
    // the end twice.
    running_ = row;
    return row;
}

void PgRowStream::Stop()
{
    if (running_)
        engine_.StopStream(this);
    running_ = false;
}
