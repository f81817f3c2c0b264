// The two ways a server tells the live mode what changed, as cases of a parameterised
// suite: with the site script db/notify.sql (its change log) and without (the stamp).
#pragma once

#include "PgTestServer.h"

#include <gtest/gtest.h>
#include <string>

struct TChangeSourceCase {
    const char* Name;
    bool Script; // db/notify.sql installed
};

inline const TChangeSourceCase ChangeSources[] = {{"ChangeLog", true}, {"Stamp", false}};

inline std::string ChangeSourceName(const testing::TestParamInfo<TChangeSourceCase>& info) {
    return info.param.Name;
}

// Loads the test fixtures afresh with or without the site script, and waits until the
// sessions that did so have ended (so that the server's counts hold their writes).
inline void PrepareChangeSource(const TChangeSourceCase& source) {
    TPgTestServer& server = TPgTestServer::Instance();
    server.ReloadFixtures();
    server.ExecFileAsSuperuser(TPgTestServer::DbFile(
        source.Script ? QStringLiteral("notify.sql") : QStringLiteral("notify_remove.sql")));
    server.WaitForSuperuserSessionsToEnd();
}
