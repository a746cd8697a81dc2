// The home of the process-wide databaseCalls object.
#include <cstdlib>

#include "database/DatabaseCalls.h"

namespace {

void deleteDatabaseCalls() {
    delete databaseCalls;
    databaseCalls = nullptr;
}

DatabaseCalls* createDatabaseCalls() {
    DatabaseCalls* instance = new DatabaseCalls();
    std::atexit(deleteDatabaseCalls);
    return instance;
}

}  // namespace

DatabaseCalls* databaseCalls = createDatabaseCalls();
