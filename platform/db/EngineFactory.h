#pragma once
// Makes the engine for a database address: a PostgreSQL connection string (postgresql://…,
// postgres://… or key=value settings) names a server, anything else a database file.
#include "db/Engine.h"
#include <memory>

class TSession;

std::shared_ptr<Engine> MakeEngine(TSession& session, const QString& address);
