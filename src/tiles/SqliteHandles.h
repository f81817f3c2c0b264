// Owning handles of SQLite objects: a connection is closed and a statement finalised on
// every path, exactly once. Both are move-only.
#pragma once

#include <memory>
#include <sqlite3.h>

struct TSqliteCloser {
    // Statements go first (their handles close them); close_v2 also waits for any left.
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using TSqlite = std::unique_ptr<sqlite3, TSqliteCloser>;

struct TSqliteStatementCloser {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using TSqliteStatement = std::unique_ptr<sqlite3_stmt, TSqliteStatementCloser>;
