// Loading a TScaleNetwork into the tables of the lodvar schema with COPY, either straight
// into a server (TPgCopySink, through libpq) or as a psql script (TScriptSink).
//
// The load is one transaction: it refuses a database whose lodvar.comset holds commands
// unless told to replace them, empties the stations, workstations, commands and bearings
// (users stay), copies the four tables with FREEZE (rows are visible to index-only scans
// at once, without a vacuum), moves the identity sequences past the loaded ids and
// refreshes the planner's statistics. On any failure nothing is changed.
#pragma once

#include "data/PgHandles.h"
#include "tools/ScaleNetwork.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// Where the statements and the COPY data go.
class TScaleSink {
public:
    virtual ~TScaleSink() = default;
    // A statement that returns no rows. Raises Exception with the server's message.
    virtual void Execute(const std::string& ASql) = 0;
    // "COPY ... FROM STDIN"; rows follow through Write, in COPY's text format.
    virtual void BeginCopy(const std::string& ACopySql) = 0;
    virtual void Write(std::string_view AData) = 0;
    virtual void EndCopy() = 0;
};

// Into a server over an open libpq connection (blocking), which it does not own.
class TPgCopySink : public TScaleSink {
public:
    explicit TPgCopySink(PGconn* AConnection) : FConn(AConnection) {}
    void Execute(const std::string& ASql) override;
    void BeginCopy(const std::string& ACopySql) override;
    void Write(std::string_view AData) override;
    void EndCopy() override;

private:
    PGconn* FConn;
};

// As a psql script into a file it does not own; the script stops at its first error.
class TScriptSink : public TScaleSink {
public:
    explicit TScriptSink(std::FILE* AFile);
    void Execute(const std::string& ASql) override;
    void BeginCopy(const std::string& ACopySql) override;
    void Write(std::string_view AData) override;
    void EndCopy() override;

private:
    void Put(std::string_view AText);
    std::FILE* FFile;
};

struct TScaleCounts {
    long long Units = 0;
    long long Arms = 0;
    long long Commands = 0;
    long long Bearings = 0;
};

struct TScaleLoadOptions {
    bool Replace = false; // empty tables that already hold commands
    // Told after each step: a table with the rows copied, or another step with -1. May
    // be empty.
    std::function<void(const char* ATable, long long ARows)> Progress;
};

// Loads the network through the sink (see the top of this file). Raises Exception.
TScaleCounts LoadScaleNetwork(const TScaleNetwork& ANetwork, TScaleSink& ASink,
                              const TScaleLoadOptions& AOptions = {});
