#pragma once

#include "Driver.h"

namespace korva::db {

// PostgreSQL through libpq: typed text parameters, autocommit, the system's
// Oracle statements translated on the way (SqlTranslator).
std::unique_ptr<Connection> openPostgresConnection(const QStringList &params);

} // namespace korva::db
