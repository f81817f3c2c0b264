/*
 * Loads a generated network of units, arms, and daily commands and bearings into four lodvar
 * tables within one transaction. The work goes through a TScaleSink, which either runs each
 * statement on a PostgreSQL connection or writes it into a psql script. LoadScaleNetwork fixes the
 * order: begin, an optional guard, truncate, set indexes and constraints aside, four COPY streams,
 * restore the indexes, move the id sequences past the loaded rows, analyze and commit. TCopyRows
 * escapes fields into COPY text format and sends them in blocks, while TDayClock turns second
 * offsets from a day into date and time text. Bearings point at commands by the ids CopyCommands
 * assigns, so both functions must number rows the same way.
 */
#include "tools/ScaleLoad.h"

#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

constexpr int SecondsPerDay = 86400;
// One MiB. The reserve below adds 4096 bytes so that a block passing the threshold by one row
// usually needs no reallocation.
constexpr size_t FlushBytes = 1 << 20;

// Throws the message PgResultError builds. Callers pass nullptr where libpq gave no result.
[[noreturn]] void FailOn(PGconn* AConn, const PGresult* AResult) {
    throw Exception(PgResultError(AResult, AConn));
}

// Rows in COPY's text format, handed to the sink in blocks of about FlushBytes.
class TCopyRows {
public:
    // The COPY begins at construction, so every row written afterwards belongs to it. Finish must
    // be called to end it; the class has no destructor that does so.
    TCopyRows(TScaleSink& ASink, const std::string& ACopySql) : FSink(ASink) {
        FSink.BeginCopy(ACopySql);
        FBuffer.reserve(FlushBytes + 4096);
    }
    TCopyRows(const TCopyRows&) = delete;
    TCopyRows& operator=(const TCopyRows&) = delete;

    // Sends what is left and ends the COPY; returns the rows written.
    long long Finish() {
        // May send an empty buffer; TPgCopySink::Write skips empty data.
        FSink.Write(FBuffer);
        FBuffer.clear();
        FSink.EndCopy();
        return FRows;
    }

    // Escapes the four characters that have meaning in COPY text, so a tab inside a name becomes
    // backslash-t and cannot split the field.
    TCopyRows& Text(std::string_view AText) {
        Separate();
        for (const char c : AText) {
            switch (c) {
            case '\\':
                FBuffer += "\\\\";
                break;
            case '\t':
                FBuffer += "\\t";
                break;
            case '\n':
                FBuffer += "\\n";
                break;
            case '\r':
                FBuffer += "\\r";
                break;
            default:
                FBuffer += c;
            }
        }
        return *this;
    }
    // Text that needs no escaping: numbers, dates, uuids.
    TCopyRows& Plain(std::string_view AText) {
        Separate();
        FBuffer += AText;
        return *this;
    }
    TCopyRows& Null() {
        Separate();
        // The COPY text null marker. Passing it through Text would escape the backslash and store
        // the two-character string instead.
        FBuffer += "\\N";
        return *this;
    }
    TCopyRows& Number(long long AValue) {
        // 24 characters hold any long long with its sign; 32 hold the shortest round-trip form of
        // any double that to_chars produces.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, AValue).ptr;
        return Plain(std::string_view(digits, static_cast<size_t>(end - digits)));
    }
    TCopyRows& Number(double AValue) {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, AValue).ptr;
        return Plain(std::string_view(digits, static_cast<size_t>(end - digits)));
    }
    // Takes the first 36 characters, the hyphenated text form, so TUuidText must hold at least
    // that many.
    TCopyRows& Uuid(const TUuidText& AUuid) { return Plain(std::string_view(AUuid.data(), 36)); }
    // An id of 0 means no reference and is written as NULL.
    TCopyRows& IdOrNull(int AId) { return AId == 0 ? Null() : Number(static_cast<long long>(AId)); }

    // The flush is checked only here, so every block handed to the sink holds whole rows.
    void EndRow() {
        FBuffer += '\n';
        FFirst = true;
        ++FRows;
        if (FBuffer.size() >= FlushBytes) {
            FSink.Write(FBuffer);
            FBuffer.clear();
        }
    }

private:
    // A tab goes before every field except the first of a row; EndRow resets FFirst.
    void Separate() {
        if (!FFirst)
            FBuffer += '\t';
        FFirst = false;
    }

    TScaleSink& FSink;
    std::string FBuffer;
    bool FFirst = true;
    long long FRows = 0;
};

// Dates and times of one day of the history as COPY text, also for moments that fall on
// the following days (a long session past midnight).
class TDayClock {
public:
    explicit TDayClock(QDate ADay) : FDay(ADay) {}

    // Offsets beyond a day move to later dates: second 90000 is offset 1, the next day.
    std::string_view Date(long long ASecond) { return DateText(ASecond / SecondsPerDay); }

    // "hh:mm:ss" of the second's time of day.
    std::string_view Time(long long ASecond) {
        // Wraps at a day, so 90000 gives 3600, "01:00:00". For 45296: the digits are
        // 45296/36000=1, 12%10=2, 2096/600=3, 34%10=4, 5, 6, giving "12:34:56".
        const int s = static_cast<int>(ASecond % SecondsPerDay);
        FTime[0] = static_cast<char>('0' + s / 36000);
        FTime[1] = static_cast<char>('0' + s / 3600 % 10);
        FTime[3] = static_cast<char>('0' + s % 3600 / 600);
        FTime[4] = static_cast<char>('0' + s % 3600 / 60 % 10);
        FTime[6] = static_cast<char>('0' + s % 60 / 10);
        FTime[7] = static_cast<char>('0' + s % 10);
        return {FTime, 8};
    }

    // "yyyy-MM-dd hh:mm:ss.zzz" of a moment in milliseconds from the day's start.
    std::string_view Timestamp(long long AMs) {
        // Returns a view into FStamp, valid only until the next call; Time and Date views likewise
        // belong to the clock.
        FStamp.assign(Date(AMs / 1000));
        FStamp += ' ';
        FStamp += Time(AMs / 1000);
        const int ms = static_cast<int>(AMs % 1000);
        const char fraction[] = {'.', static_cast<char>('0' + ms / 100),
                                 static_cast<char>('0' + ms / 10 % 10),
                                 static_cast<char>('0' + ms % 10)};
        FStamp.append(fraction, sizeof fraction);
        return FStamp;
    }

private:
    std::string_view DateText(long long AOffset) {
        // Fills the cache lazily, so each day's date text is built once per clock.
        while (static_cast<long long>(FDates.size()) <= AOffset)
            FDates.push_back(FDay.addDays(static_cast<qint64>(FDates.size()))
                                 .toString(Qt::ISODate)
                                 .toStdString());
        return FDates[static_cast<size_t>(AOffset)];
    }

    QDate FDay;
    std::vector<std::string> FDates; // by offset from the day
    char FTime[8] = {'0', '0', ':', '0', '0', ':', '0', '0'};
    std::string FStamp;
};

long long CopyUnits(const TScaleNetwork& ANetwork, TScaleSink& ASink) {
    // Ids are written explicitly rather than drawn from the identity; LoadScaleNetwork moves the
    // sequences afterwards.
    TCopyRows rows(ASink, "COPY lodvar.units (id, unit_uuid, name, description, x_coord, "
                          "y_coord) FROM STDIN WITH (FREEZE)");
    for (const TScaleUnit& unit : ANetwork.Units()) {
        rows.Number(static_cast<long long>(unit.Id)).Uuid(unit.Uuid).Text(unit.Name);
        // An empty description is stored as NULL, not as an empty string.
        if (unit.Description.empty())
            rows.Null();
        else
            rows.Text(unit.Description);
        rows.Number(unit.Latitude).Number(unit.Longitude).EndRow();
    }
    return rows.Finish();
}

long long CopyArms(const TScaleNetwork& ANetwork, TScaleSink& ASink) {
    TCopyRows rows(ASink,
                   "COPY lodvar.arms (id, arm_uuid, name, id_unit) FROM STDIN WITH (FREEZE)");
    for (const TScaleArm& arm : ANetwork.Arms()) {
        rows.Number(static_cast<long long>(arm.Id)).Uuid(arm.Uuid).Text(arm.Name);
        rows.IdOrNull(arm.UnitId).EndRow();
    }
    return rows.Finish();
}

long long CopyCommands(const TScaleNetwork& ANetwork, TScaleSink& ASink) {
    TCopyRows rows(ASink, "COPY lodvar.comset (id, command_uuid, id_arm, date, time, day_num, "
                          "frequency, note, address, create_date) FROM STDIN WITH (FREEZE)");
    const std::vector<std::string>& notes = ScaleCommandNotes();
    // Command ids run from 1 in day order, then in the order of each day's commands, independent
    // of the network's data. CopyBearings depends on this numbering.
    long long id = 0;
    for (int d = 0; d < ANetwork.Days(); ++d) {
        const TScaleDay day = ANetwork.Day(d);
        TDayClock clock(day.Date);
        for (const TScaleCommand& command : day.Commands) {
            rows.Number(++id).Uuid(command.Uuid).Number(static_cast<long long>(command.ArmId));
            rows.Plain(clock.Date(command.Second)).Plain(clock.Time(command.Second));
            rows.Number(static_cast<long long>(command.DayNum));
            rows.Text(ANetwork.Channels()[static_cast<size_t>(command.Channel)].Frequency);
            if (command.Note < 0)
                rows.Null();
            else
                rows.Text(notes[static_cast<size_t>(command.Note)]);
            if (command.Sector == 0)
                rows.Null();
            else
                rows.Text("Сектор " + std::to_string(command.Sector));
            // The creation moment can pass midnight into the next day, which TDayClock handles.
            rows.Plain(clock.Timestamp(command.Second * 1000LL + command.CreateDelayMs));
            rows.EndRow();
        }
    }
    return rows.Finish();
}

long long CopyBearings(const TScaleNetwork& ANetwork, TScaleSink& ASink) {
    TCopyRows rows(ASink, "COPY lodvar.lodset (id, id_comset, id_arm, date, time, arm_name, "
                          "lodvar, note, lodvar_uuid, interseption_uuid, create_date) FROM STDIN "
                          "WITH (FREEZE)");
    const std::vector<std::string>& notes = ScaleBearingNotes();
    long long id = 0;
    long long firstCommand = 1; // id of the day's first command, as CopyCommands numbered them
    for (int d = 0; d < ANetwork.Days(); ++d) {
        const TScaleDay day = ANetwork.Day(d);
        TDayClock clock(day.Date);
        for (const TScaleBearing& bearing : day.Bearings) {
            const TScaleArm& arm = ANetwork.Arm(bearing.ArmId);
            // bearing.Command is a 0-based index within its day. If day 0 holds 120 commands, a
            // bearing on day 1 with Command 5 gets id_comset 1+120+5 = 126.
            rows.Number(++id).Number(firstCommand + bearing.Command);
            rows.Number(static_cast<long long>(arm.Id));
            rows.Plain(clock.Date(bearing.Second)).Plain(clock.Time(bearing.Second));
            rows.Text(arm.Name).Number(static_cast<long long>(bearing.Degrees));
            if (bearing.Note < 0)
                rows.Null();
            else
                rows.Text(notes[static_cast<size_t>(bearing.Note)]);
            // interseption_uuid is always written as NULL.
            rows.Uuid(bearing.Uuid).Null();
            rows.Plain(clock.Timestamp(bearing.Second * 1000LL + bearing.CreateDelayMs));
            rows.EndRow();
        }
        firstCommand += static_cast<long long>(day.Commands.size());
    }
    return rows.Finish();
}

// The four tables whose rows the load replaces, as a regclass array of SQL.
constexpr char LoadedTables[] =
    "ARRAY['lodvar.units', 'lodvar.arms', 'lodvar.comset', 'lodvar.lodset']::regclass[]";

// Indexes and key, unique and foreign-key constraints are set aside while the rows are
// copied and made again from their own definitions afterwards, as a restore does: built
// from sorted rows and checked in one pass each, they cost a third of the load.
std::string SetAsideIndexes() {
    // The first loop drops indexes that belong to no constraint and saves them as step 2. The
    // second loop drops primary, unique and foreign keys, saving keys as step 1 and foreign keys
    // as step 3. ORDER BY contype <> 'f' sorts false first, so foreign keys are dropped before the
    // keys they depend on. ON COMMIT DROP keeps the saved definitions only for this transaction.
    return std::string("CREATE TEMP TABLE lodvar_scale_set_aside (step integer, ddl text) "
                       "ON COMMIT DROP;\n"
                       "DO $$ DECLARE r record; BEGIN\n"
                       "  FOR r IN SELECT i.indexrelid::regclass AS name,\n"
                       "                  pg_get_indexdef(i.indexrelid) AS ddl\n"
                       "             FROM pg_index i\n"
                       "            WHERE i.indrelid = ANY (") +
           LoadedTables +
           ")\n"
           "              AND NOT EXISTS (SELECT FROM pg_constraint c\n"
           "                               WHERE c.conindid = i.indexrelid) LOOP\n"
           "    INSERT INTO lodvar_scale_set_aside VALUES (2, r.ddl);\n"
           "    EXECUTE format('DROP INDEX %s', r.name);\n"
           "  END LOOP;\n"
           "  FOR r IN SELECT c.conrelid::regclass AS tab, c.conname, c.contype,\n"
           "                  pg_get_constraintdef(c.oid) AS def\n"
           "             FROM pg_constraint c\n"
           "            WHERE c.conrelid = ANY (" +
           LoadedTables +
           ")\n"
           "              AND c.contype IN ('p', 'u', 'f')\n"
           "            ORDER BY c.contype <> 'f' LOOP\n"
           "    INSERT INTO lodvar_scale_set_aside VALUES (CASE r.contype WHEN 'f' THEN 3 ELSE 1 "
           "END,\n"
           "        format('ALTER TABLE %s ADD CONSTRAINT %I %s', r.tab, r.conname, r.def));\n"
           "    EXECUTE format('ALTER TABLE %s DROP CONSTRAINT %I', r.tab, r.conname);\n"
           "  END LOOP;\n"
           "END $$";
}

// Keys and unique constraints first, then the other indexes, then the foreign keys that
// rest on the keys.
constexpr char RestoreIndexes[] =
    "DO $$ DECLARE r record; BEGIN\n"
    "  FOR r IN SELECT ddl FROM lodvar_scale_set_aside ORDER BY step LOOP\n"
    "    EXECUTE r.ddl;\n"
    "  END LOOP;\n"
    "END $$";

std::string RestartIdentity(const char* ATable, long long ARows) {
    // For example, 500 loaded rows make the next id 501. This assumes the loaded ids stay within
    // 1..ARows.
    return std::string("ALTER TABLE ") + ATable + " ALTER COLUMN id RESTART WITH " +
           std::to_string(ARows + 1);
}

} // namespace

void TPgCopySink::Execute(const std::string& ASql) {
    // A null result is treated as a fatal error. TUPLES_OK is accepted alongside COMMAND_OK.
    const TPgResult result(PQexec(FConn, ASql.c_str()));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        FailOn(FConn, result.get());
}

void TPgCopySink::BeginCopy(const std::string& ACopySql) {
    const TPgResult result(PQexec(FConn, ACopySql.c_str()));
    // Only COPY_IN shows that the COPY started and awaits data.
    if (!result || PQresultStatus(result.get()) != PGRES_COPY_IN)
        FailOn(FConn, result.get());
}

void TPgCopySink::Write(std::string_view AData) {
    // PQputCopyData reports success as 1; any other return throws.
    if (!AData.empty() && PQputCopyData(FConn, AData.data(), static_cast<int>(AData.size())) != 1)
        FailOn(FConn, nullptr);
}

void TPgCopySink::EndCopy() {
    if (PQputCopyEnd(FConn, nullptr) != 1)
        FailOn(FConn, nullptr);
    // The COPY's own result, then the end of results; an error among them wins.
    TPgResult failed;
    // Drains results until null so the connection is ready for the next statement, keeping the
    // first one that failed.
    while (TPgResult result{PQgetResult(FConn)}) {
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK && !failed)
            failed = std::move(result);
    }
    if (failed)
        FailOn(FConn, failed.get());
}

TScriptSink::TScriptSink(std::FILE* AFile) : FFile(AFile) {
    // Makes psql stop at the first failing statement instead of running the rest, so the open
    // transaction never reaches COMMIT.
    Put("\\set ON_ERROR_STOP on\n");
}

void TScriptSink::Execute(const std::string& ASql) {
    Put(ASql);
    Put(";\n");
}

void TScriptSink::BeginCopy(const std::string& ACopySql) {
    // In a script, COPY FROM STDIN reads the rows written right after the statement, up to the
    // "\." line from EndCopy.
    Execute(ACopySql);
}

void TScriptSink::Write(std::string_view AData) {
    Put(AData);
}

void TScriptSink::EndCopy() {
    Put("\\.\n");
}

void TScriptSink::Put(std::string_view AText) {
    // A short write throws with the errno text.
    if (std::fwrite(AText.data(), 1, AText.size(), FFile) != AText.size())
        throw Exception(
            QCoreApplication::translate("TScriptSink", "the script could not be written: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

TScaleCounts LoadScaleNetwork(const TScaleNetwork& ANetwork, TScaleSink& ASink,
                              const TScaleLoadOptions& AOptions) {
    // Reports progress, then passes the count through; -1 marks a step that has no row count.
    const auto told = [&](const char* ATable, long long ARows) {
        if (AOptions.Progress)
            AOptions.Progress(ATable, ARows);
        return ARows;
    };
    ASink.Execute("BEGIN");
    if (!AOptions.Replace)
        ASink.Execute("DO $$ BEGIN IF EXISTS (SELECT FROM lodvar.comset) THEN RAISE EXCEPTION "
                      "'lodvar.comset already holds commands; nothing was changed (to replace "
                      "them, load with --replace)'; END IF; END $$");
    // COPY ... FREEZE requires tables truncated or created in the current transaction, so this
    // must precede the copies.
    ASink.Execute(
        "TRUNCATE lodvar.lodset, lodvar.comset, lodvar.arms, lodvar.units RESTART IDENTITY");
    ASink.Execute(SetAsideIndexes());
    TScaleCounts counts;
    counts.Units = told("lodvar.units", CopyUnits(ANetwork, ASink));
    counts.Arms = told("lodvar.arms", CopyArms(ANetwork, ASink));
    counts.Commands = told("lodvar.comset", CopyCommands(ANetwork, ASink));
    counts.Bearings = told("lodvar.lodset", CopyBearings(ANetwork, ASink));
    // Runs after all four copies, so every constraint is checked once, over the complete data.
    ASink.Execute(RestoreIndexes);
    told("indexes and constraints", -1);
    // Explicit ids bypass the identity, so after TRUNCATE ... RESTART IDENTITY each sequence would
    // otherwise hand out ids already loaded.
    ASink.Execute(RestartIdentity("lodvar.units", counts.Units));
    ASink.Execute(RestartIdentity("lodvar.arms", counts.Arms));
    ASink.Execute(RestartIdentity("lodvar.comset", counts.Commands));
    ASink.Execute(RestartIdentity("lodvar.lodset", counts.Bearings));
    // Gives the planner statistics for the freshly loaded tables.
    ASink.Execute("ANALYZE lodvar.units, lodvar.arms, lodvar.comset, lodvar.lodset");
    ASink.Execute("COMMIT");
    return counts;
}
