// A session of its own on a test server, as a writer of another program would hold one:
// statements run one after the other, and one may be sent without waiting for it (a
// statement that blocks on a lock), to be waited for later.
#pragma once

#include "data/PgHandles.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <libpq-fe.h>

class TPgSession {
public:
    explicit TPgSession(const QByteArray& connInfo) : FConn(PQconnectdb(connInfo.constData())) {
        EXPECT_EQ(PQstatus(FConn.get()), CONNECTION_OK) << PQerrorMessage(FConn.get());
    }

    // Runs the statements and waits for them; a failure fails the test.
    void Exec(const char* sql) {
        Send(sql);
        Wait();
    }

    // Sends the statements without waiting for them.
    void Send(const char* sql) { EXPECT_EQ(PQsendQuery(FConn.get(), sql), 1); }

    // True when what was sent has been answered in full (nothing is waited for).
    bool Answered() {
        EXPECT_EQ(PQconsumeInput(FConn.get()), 1);
        return PQisBusy(FConn.get()) == 0;
    }

    // Waits for every answer to what was sent; an error fails the test.
    void Wait() {
        while (PGresult* raw = PQgetResult(FConn.get())) {
            const TPgResult result(raw);
            const ExecStatusType status = PQresultStatus(result.get());
            EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
                << PQresultErrorMessage(result.get());
        }
    }

    int BackendPid() const { return PQbackendPID(FConn.get()); }

private:
    TPgConn FConn;
};
