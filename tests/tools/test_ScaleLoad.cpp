// Loading a generated network: straight into a server in one transaction that leaves the
// schema's indexes, constraints and users as they were, refuses to overwrite commands
// unless asked, changes nothing when it fails; as a psql script that loads the same rows;
// and lodvar-scale-data's arguments and exit codes.
#include "PgTestServer.h"
#include "platform/Exceptions.h"
#include "tools/ScaleLoad.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds small generated networks from fixed options and seeds, loads them through
// LoadScaleNetwork into a server sink or a script sink, and reads the results back as superuser.
// Each server test makes its own database with CreateDatabase, so no test depends on another's
// rows. Rows digests the four loaded tables and Definitions lists the lodvar schema's indexes and
// constraints; most tests take both before and after a load to show what changed. The last two
// tests run the built lodvar-scale-data program in a child process and check its exit code, its
// error text and the script it writes.
const QDate LastDay(2026, 6, 30);

// Every load here uses the same shape: three days ending at LastDay, 200 commands a day and 12
// stations. Only the seed varies, and a different seed gives different rows, as
// RefusesToReplaceCommandsUnlessAsked relies on.
TScaleOptions SmallNetwork(std::uint64_t ASeed) {
    TScaleOptions options;
    options.Days = 3;
    options.LastDay = LastDay;
    options.CommandsPerDay = 200;
    options.Stations = 12;
    options.Seed = ASeed;
    return options;
}

class ScaleLoad : public testing::Test {
protected:
    static const TPgTestServer& Server() { return TPgTestServer::Instance(); }

    // A new database with the schema and one operator.
    static void CreateDatabase(const QString& AName) {
        // The database is dropped first, so a database left by an earlier run is replaced by an
        // empty one. The name is spliced in unquoted, so it must be a plain identifier.
        Server().ExecAsSuperuser(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(AName),
                                 QStringLiteral("postgres"));
        Server().ExecAsSuperuser(QStringLiteral("CREATE DATABASE %1").arg(AName),
                                 QStringLiteral("postgres"));
        // The schema comes from schema.sql. The single kavex.central_users row inserted next is
        // the one the tests count later, to show that a load leaves the users alone.
        Server().ExecFileAsSuperuser(TPgTestServer::DbFile(QStringLiteral("schema.sql")), AName);
        Server().ExecAsSuperuser(
            QStringLiteral("INSERT INTO kavex.central_users (central_surname, central_name, "
                           "central_login, central_password, central_creator_name, "
                           "central_creator_user_uuid, central_unit_uuid) VALUES ('Коваль', "
                           "'Іван', 'admin', 'x', 'test', gen_random_uuid(), gen_random_uuid())"),
            AName);
    }

    static TScaleCounts Load(const QString& ADatabase, const TScaleOptions& AOptions,
                             bool AReplace = false) {
        // Connects as superuser to the named database. Any status other than CONNECTION_OK is
        // raised as EDatabaseError carrying PgConnError's text, so a test fails with the server's
        // message rather than somewhere inside the sink.
        const TPgConn conn(PQconnectdb(Server().SuperuserConnInfo(ADatabase).constData()));
        if (PQstatus(conn.get()) != CONNECTION_OK)
            throw EDatabaseError(PgConnError(conn.get()));
        // The sink writes through conn, so conn must outlive the load. The network is rebuilt from
        // the options on each call, so equal options load equal rows.
        TPgCopySink sink(conn.get());
        TScaleLoadOptions load;
        // With Replace false the load refuses a comset that already holds commands.
        load.Replace = AReplace;
        return LoadScaleNetwork(TScaleNetwork(AOptions), sink, load);
    }

    static QString Value(const QString& ADatabase, const QString& ASql) {
        return Server().QueryValueAsSuperuser(ASql, ADatabase);
    }

    // Every row of the four tables, as a digest.
    static QString Rows(const QString& ADatabase) {
        QString digests;
        // Each table contributes one md5 of all its rows as text, ordered by id, followed by a
        // space. Ordering by id makes the digest independent of the rows' physical order. The
        // coalesce keeps an empty table from yielding null.
        for (const char* table : {"units", "arms", "comset", "lodset"})
            digests +=
                Value(ADatabase, QStringLiteral("SELECT md5(coalesce(string_agg(t::text, E'\\n' "
                                                "ORDER BY t.id), '')) FROM lodvar.%1 t")
                                     .arg(QString::fromLatin1(table))) +
                QLatin1Char(' ');
        return digests;
    }

    // The definitions of the schema's indexes and constraints.
    static QString Definitions(const QString& ADatabase) {
        // Index definitions and constraints (as table, name and definition) are sorted together
        // into one text. The text changes if an index or constraint of the lodvar schema is
        // dropped, added or altered, whatever order the catalogs return them in.
        return Value(ADatabase,
                     QStringLiteral("SELECT string_agg(d, E'\\n' ORDER BY d) FROM ("
                                    " SELECT pg_get_indexdef(i.indexrelid) AS d FROM pg_index i"
                                    "  JOIN pg_class c ON c.oid = i.indrelid"
                                    "  WHERE c.relnamespace = 'lodvar'::regnamespace"
                                    " UNION ALL"
                                    " SELECT conrelid::regclass || ' ' || conname || ' ' ||"
                                    "        pg_get_constraintdef(oid) FROM pg_constraint"
                                    "  WHERE connamespace = 'lodvar'::regnamespace) s"));
    }
};

TEST_F(ScaleLoad, LoadsTheNetworkAndKeepsIndexesConstraintsAndUsers) {
    const QString db = QStringLiteral("lodvar_load_keeps");
    CreateDatabase(db);
    const QString definitions = Definitions(db);
    // The foreign key from lodset to comset must be present before the load; otherwise the later
    // equality of definitions would prove nothing about keeping constraints.
    ASSERT_TRUE(definitions.contains(QStringLiteral("lodset_id_comset_fkey")));

    // The expected counts come from generating the same network a second time and summing each
    // day's commands and bearings.
    const TScaleNetwork network(SmallNetwork(3));
    long long commands = 0;
    long long bearings = 0;
    for (int d = 0; d < network.Days(); ++d) {
        const TScaleDay day = network.Day(d);
        commands += static_cast<long long>(day.Commands.size());
        bearings += static_cast<long long>(day.Bearings.size());
    }
    const TScaleCounts counts = Load(db, SmallNetwork(3));
    EXPECT_EQ(counts.Units, 12);
    // Read as one workstation per station, three second workstations and six command posts. This
    // matches the 60-station split in the network tests: 60 + 15 + 6.
    EXPECT_EQ(counts.Arms, 12 + 3 + 6);
    EXPECT_EQ(counts.Commands, commands);
    EXPECT_EQ(counts.Bearings, bearings);
    struct TTable {
        const char* Name;
        long long Rows;
    };
    // Each table's count(*) must equal the count the load reported. The table name is streamed
    // into the failure message to show which table differs.
    for (const TTable& table :
         {TTable{"units", counts.Units}, TTable{"arms", counts.Arms},
          TTable{"comset", counts.Commands}, TTable{"lodset", counts.Bearings}})
        EXPECT_EQ(Value(db, QStringLiteral("SELECT count(*) FROM lodvar.%1")
                                .arg(QString::fromLatin1(table.Name)))
                      .toLongLong(),
                  table.Rows)
            << table.Name;

    // Identical definition text after the load means no index or constraint of the schema was
    // lost, added or altered.
    EXPECT_EQ(Definitions(db), definitions);
    EXPECT_EQ(Value(db, QStringLiteral("SELECT count(*) FROM kavex.central_users")),
              QStringLiteral("1"));
    // The site's own software goes on writing after the load: new rows take new ids.
    const QString command =
        Value(db, QStringLiteral("INSERT INTO lodvar.comset (id_arm, date, time, day_num) "
                                 "VALUES (%1, '2026-07-01', '08:00', 1) RETURNING id")
                      .arg(counts.Arms));
    // The new id is one past the number of loaded commands. That shows the comset id sequence was
    // set past the loaded rows rather than left at its start, where the insert would collide with
    // a loaded id.
    EXPECT_EQ(command.toLongLong(), commands + 1);
    // The bearing points at the new command and at workstation 1, and it too must take the next id
    // after the loaded bearings.
    EXPECT_EQ(Value(db, QStringLiteral("INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, "
                                       "arm_name, lodvar) VALUES (%1, 1, '2026-07-01', '08:01', "
                                       "'АРМ-01', 90) RETURNING id")
                            .arg(command))
                  .toLongLong(),
              bearings + 1);
    // Day numbers count each day's commands in time order.
    EXPECT_EQ(Value(db, QStringLiteral("SELECT count(*) FROM (SELECT day_num, row_number() OVER "
                                       "(PARTITION BY date ORDER BY time, id) AS n FROM "
                                       "lodvar.comset WHERE date <= '2026-06-30') s "
                                       "WHERE day_num <> n")),
              QStringLiteral("0"));
}

TEST_F(ScaleLoad, RefusesToReplaceCommandsUnlessAsked) {
    const QString db = QStringLiteral("lodvar_load_refuses");
    CreateDatabase(db);
    // The digest of seed 1 is the reference. The refused load must leave it untouched, and the
    // final replace must reproduce it.
    Load(db, SmallNetwork(1));
    const QString first = Rows(db);
    try {
        // A second load without Replace must throw. Any Exception is accepted, provided its
        // message names the occupied comset.
        Load(db, SmallNetwork(2));
        ADD_FAILURE() << "commands replaced without being asked";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("lodvar.comset already holds commands")))
            << e.what();
    }
    EXPECT_EQ(Rows(db), first);
    Load(db, SmallNetwork(2), true);
    EXPECT_NE(Rows(db), first);
    // Loading seed 1 again with Replace gives the very same digest, which includes each row's id.
    // So a replace keeps nothing of the seed-2 rows, and ids start from the same values as in the
    // first load.
    Load(db, SmallNetwork(1), true);
    EXPECT_EQ(Rows(db), first);
}

TEST_F(ScaleLoad, AFailedLoadChangesNothing) {
    const QString db = QStringLiteral("lodvar_load_fails");
    CreateDatabase(db);
    // Seed 1 is loaded before the trigger exists, so there are rows to protect. The digest and
    // definitions are taken before the failing load.
    Load(db, SmallNetwork(1));
    const QString rows = Rows(db);
    const QString definitions = Definitions(db);
    // A site rule that refuses the bearings, met after the commands were copied.
    Server().ExecAsSuperuser(
        QStringLiteral("CREATE FUNCTION lodvar.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN RAISE EXCEPTION 'bearings are refused here'; END $$; "
                       "CREATE TRIGGER refuse BEFORE INSERT ON lodvar.lodset "
                       "FOR EACH STATEMENT EXECUTE FUNCTION lodvar.refuse()"),
        db);
    try {
        // Replace is asked for, so the load gets past the occupied-comset check and reaches the
        // bearings, where the statement trigger raises. The error text from the trigger must come
        // back in the exception.
        Load(db, SmallNetwork(2), true);
        ADD_FAILURE() << "the load went through";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("bearings are refused here"))) << e.what();
    }
    EXPECT_EQ(Rows(db), rows);
    // The trigger is neither an index nor a constraint, so it does not show in this text. Equal
    // text means the failed load left the schema's indexes and constraints as they were.
    EXPECT_EQ(Definitions(db), definitions);
}

// Asks pg_config for the server's binary folder, and falls back to a fixed install folder. Returns
// an empty string when neither folder holds psql. An empty answer from pg_config is skipped by the
// isEmpty check.
QString PsqlPath() {
    QProcess config;
    config.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    config.waitForFinished();
    const QString bin = QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
    for (const QString& dir : {bin, QStringLiteral("/usr/lib/postgresql/15/bin")})
        if (!dir.isEmpty() && QFile::exists(dir + QStringLiteral("/psql")))
            return dir + QStringLiteral("/psql");
    return {};
}

TEST_F(ScaleLoad, AScriptLoadsTheSameRowsAsTheServerLoad) {
    const QString direct = QStringLiteral("lodvar_load_direct");
    const QString scripted = QStringLiteral("lodvar_load_script");
    CreateDatabase(direct);
    CreateDatabase(scripted);
    // Both databases use seed 5, so the script must reproduce the server load row for row, ids
    // included.
    Load(direct, SmallNetwork(5));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("network.sql"));
    {
        // The file is closed inside this block before psql reads it. fclose must return 0, so that
        // all buffered script text reached the file.
        std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
        ASSERT_NE(file, nullptr);
        TScriptSink sink(file);
        LoadScaleNetwork(TScaleNetwork(SmallNetwork(5)), sink);
        ASSERT_EQ(std::fclose(file), 0);
    }
    const QString psql = PsqlPath();
    ASSERT_FALSE(psql.isEmpty()) << "no psql";
    QProcess run;
    // -X skips the user's psqlrc, so local settings cannot change the run. -q keeps psql quiet,
    // and the superuser connection string goes in as -d.
    run.start(psql, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"),
                     QString::fromUtf8(Server().SuperuserConnInfo(scripted)), QStringLiteral("-f"),
                     path});
    // With ON_ERROR_STOP set at the top of the script, exit code 0 means no statement failed
    // within the two minutes allowed.
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_EQ(Rows(scripted), Rows(direct));
    EXPECT_EQ(Definitions(scripted), Definitions(direct));
    EXPECT_EQ(Value(scripted, QStringLiteral("SELECT count(*) FROM kavex.central_users")),
              QStringLiteral("1"));
}

// One run of the tool: its arguments, the exit code expected, and text that must appear somewhere
// in its standard error.
struct TCliCase {
    const char* Name;
    QStringList Arguments;
    int ExitCode;
    const char* Message; // in the standard error
};

// Argument errors must exit with 2. A connection that fails must exit with 1, and its message must
// name the host from the connection string; connect_timeout bounds how long the tool waits.
TEST(ScaleDataTool, ArgumentsAndExitCodes) {
    const TCliCase cases[] = {
        {"too few stations",
         {QStringLiteral("--stations"), QStringLiteral("1")},
         2,
         "stations must lie within 2..99, not 1"},
        {"days not a number",
         {QStringLiteral("--days"), QStringLiteral("many")},
         2,
         "--days needs a number, not \"many\""},
        {"no days",
         {QStringLiteral("--days"), QStringLiteral("0")},
         2,
         "days of history must lie within 1..36600, not 0"},
        {"fraction too large",
         {QStringLiteral("--fraction"), QStringLiteral("1.5")},
         2,
         "--fraction must lie in (0, 1], not 1.5"},
        {"bad last day",
         {QStringLiteral("--last-day"), QStringLiteral("30.06.2026")},
         2,
         "--last-day needs a date as YYYY-MM-DD"},
        {"two targets",
         {QStringLiteral("--output"), QStringLiteral("-"), QStringLiteral("--connect"),
          QStringLiteral("dbname=x")},
         2,
         "give --connect or --output, not both"},
        {"stray word", {QStringLiteral("now")}, 2, "unexpected argument: now"},
        {"no server",
         {QStringLiteral("--connect"),
          QStringLiteral("host=127.0.0.1 port=1 dbname=lodvar connect_timeout=5"),
          QStringLiteral("--days"), QStringLiteral("1")},
         1,
         "127.0.0.1"},
    };
    for (const TCliCase& c : cases) {
        QProcess tool;
        // LODVAR_SCALE_DATA_PATH is a string literal macro naming the built tool's executable.
        tool.start(QStringLiteral(LODVAR_SCALE_DATA_PATH), c.Arguments);
        ASSERT_TRUE(tool.waitForFinished(60000)) << c.Name;
        EXPECT_EQ(tool.exitCode(), c.ExitCode) << c.Name;
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.Message)))
            << c.Name << ": " << err.toStdString();
    }
}

// 70 days at a fraction of 0.1 give the 7 days the summary reports: --last-day and the six days
// before it. With no --stations given, the tool reports 48 stations and 66 workstations (48 + 12 +
// 6).
TEST(ScaleDataTool, WritesAScriptOfTheChosenSize) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("week.sql"));
    QProcess tool;
    tool.start(QStringLiteral(LODVAR_SCALE_DATA_PATH),
               {QStringLiteral("--output"), path, QStringLiteral("--days"), QStringLiteral("70"),
                QStringLiteral("--fraction"), QStringLiteral("0.1"), QStringLiteral("--per-day"),
                QStringLiteral("40"), QStringLiteral("--last-day"), QStringLiteral("2026-06-30")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QStringLiteral("7 days from 2026-06-24: 48 stations, 66 "
                                              "workstations, ")))
        << out.toStdString();
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QByteArray text = script.readAll();
    EXPECT_TRUE(text.startsWith("\\set ON_ERROR_STOP on\nBEGIN;\n"));
    EXPECT_TRUE(text.endsWith("COMMIT;\n"));
    // The whole script is one transaction that stops at the first error. It holds four COPY data
    // blocks, each ended by a line holding only \., one for each table loaded.
    EXPECT_EQ(text.count("\n\\.\n"), 4);
}

} // namespace
