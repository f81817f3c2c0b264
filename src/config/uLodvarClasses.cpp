/*
 * Holds one database connection profile and moves it between a connection file and the shared
 * TDbConnection. LoadByAlias fills the fields from an alias's file, the setters fill them
 * directly, and SaveByAlias writes the same keys back, all taking key names from ConnectionFile.
 * Connect then probes every address of Servers() over TCP. Once any address answers, it copies the
 * fields into the connection given at construction, so a profile must be loaded or set before
 * Connect.
 */
#include "config/uLodvarClasses.h"

#include "LodvarSiteConfig.h"
#include "config/SettingsFiles.h"
#include "config/uUtils.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/OsServices.h"
#include "platform/TcpProbe.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

namespace {

// Upper-casing of ASCII letters only, so that no other character can turn into
// (or out of) ".PDB" through a locale's case rules.
QString AsciiUpper(const QString& text) {
    // Works on a copy of the same length, so an index found in the result is also valid in the
    // original text.
    QString upper = text;
    for (QChar& c : upper) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return upper;
}
// Ports outside 1..65534 (0, negative, 65535 and above) become 5432.
int ClampedPort(int APort) {
    return (APort >= 1 && APort <= 65534) ? APort : 5432;
}
} // namespace

TLodvarConnection::TLodvarConnection(QString AUserBinDir, TDbConnection& Acnn)
    : FUserBinDir(std::move(AUserBinDir)), Fcnn(&Acnn) {}

void TLodvarConnection::SetPortNumber(int APort) {
    FPort = ClampedPort(APort);
}

// Ports are clamped here as well as in SetPortNumber, so every address that Servers() returns
// carries a usable port, whichever setter filled it.
void TLodvarConnection::setFurtherServers(std::vector<TDbServerAddress> AServers) {
    for (TDbServerAddress& server : AServers)
        server.Port = ClampedPort(server.Port);
    FFurtherServers = std::move(AServers);
}

std::vector<TDbServerAddress> TLodvarConnection::Servers() const {
    std::vector<TDbServerAddress> servers{{Fserver, FPort}};
    servers.insert(servers.end(), FFurtherServers.begin(), FFurtherServers.end());
    return servers;
}

bool TLodvarConnection::LoadByAlias(const QString& ADBAlias, bool AIgnore) {
    try {
        QString fileName;
        QString alias;
        // The search ignores letter case, but the cut uses the original text: for "main.PdB", at
        // is 4, the file is the folder plus "main.PdB", and the alias becomes "main".
        const qsizetype at = AsciiUpper(ADBAlias).indexOf(QStringLiteral(".PDB"));
        if (at >= 0) {
            fileName = FUserBinDir + ADBAlias;
            alias = ADBAlias.left(at);
        } else {
            fileName = ConnectionFileName(FUserBinDir, ADBAlias);
            alias = ADBAlias;
        }
        // A directory of that name also passes this test and goes on to the readability check
        // instead of the not-found branch.
        if (Os::FileExists(fileName) || Os::DirectoryExists(fileName)) {
            const TIniFile file(fileName);
            // Values read from a file that cannot be read would all be the placeholders,
            // and a probe would then look up "need_to_edit_server".
            if (!file.CanRead())
                throw Exception(
                    QCoreApplication::translate("TLodvarConnection",
                                                "DB settings file %1 for alias %2 cannot be read.")
                        .arg(fileName, ADBAlias));
            FAlias = alias;
            Fserver = ReadKey(file, ConnectionFile::Server);
            SetPortNumber(ReadKey(file, ConnectionFile::Port));
            FDBname = ReadKey(file, ConnectionFile::DbName);
            FDBUserName = ReadKey(file, ConnectionFile::DbUserName);
            std::vector<TDbServerAddress> further;
            // A gap does not end the scan: with server2 empty and server3 set, only server3 is
            // kept, and SaveByAlias later writes it back as server2.
            for (int n = ConnectionFile::FirstFurtherServer; n <= ConnectionFile::LastFurtherServer;
                 ++n) {
                const QString host = ReadKey(file, ConnectionFile::FurtherServer(n));
                if (!host.isEmpty())
                    further.push_back({host, ReadKey(file, ConnectionFile::FurtherPort(n))});
            }
            setFurtherServers(std::move(further));
            // Lower-cased before the check, so "Primary" is accepted and kept as "primary".
            const QString attrs = ReadKey(file, ConnectionFile::SessionAttrs).toLower();
            // A session only reads, so libpq would find no server "read-write".
            if (!attrs.isEmpty() && !ConnectionFile::SessionAttrsValues.contains(attrs))
                throw Exception(
                    QCoreApplication::translate("TLodvarConnection",
                                                "DB settings file %1 for alias %2: "
                                                "target_session_attrs must be one of %3, not %4.")
                        .arg(fileName, ADBAlias,
                             ConnectionFile::SessionAttrsValues.join(QStringLiteral(", ")), attrs));
            FTargetSessionAttrs = attrs;
            return true;
        }
        if (AIgnore)
            return true;
        throw Exception(QCoreApplication::translate("TLodvarConnection",
                                                    "DB settings file %1 for alias %2 not found.")
                            .arg(fileName, ADBAlias));
    } catch (const Exception& e) {
        // Only Exception is caught, including the not-found one thrown just above; other exception
        // types pass to the caller.
        ShowMessage(QCoreApplication::translate("TLodvarConnection", "Error in LoadByAlias: ") +
                    e.Message() + QStringLiteral("\r0"));
        return false;
    }
}

// Each WriteKey opens the file again, so the first refused write raises and leaves the keys
// written before it in place.
bool TLodvarConnection::SaveByAlias(const QString& ADBAlias) const {
    const TIniFile file(ConnectionFileName(FUserBinDir, ADBAlias));
    WriteKey(file, ConnectionFile::Server, Fserver);
    WriteKey(file, ConnectionFile::Port, FPort);
    WriteKey(file, ConnectionFile::DbName, FDBname);
    WriteKey(file, ConnectionFile::DbUserName, FDBUserName);
    WriteKey(file, ConnectionFile::DbPassword, EncryptStr(FdbPasswd, SystemPassPhrase()));
    // Numbering restarts at 2, so further servers are stored consecutively, whatever keys they
    // were loaded from.
    int number = ConnectionFile::FirstFurtherServer;
    for (const TDbServerAddress& server : FFurtherServers) {
        WriteKey(file, ConnectionFile::FurtherServer(number), server.Host);
        WriteKey(file, ConnectionFile::FurtherPort(number), server.Port);
        ++number;
    }
    if (!FTargetSessionAttrs.isEmpty())
        WriteKey(file, ConnectionFile::SessionAttrs, FTargetSessionAttrs);
    return true;
}

bool TLodvarConnection::CheckServerPort(const QString& AServer, int APort) {
    return ProbeTcpPort(AServer, APort);
}

bool TLodvarConnection::Connect() {
    const std::vector<TDbServerAddress> servers = Servers();
    // any_of stops at the first server that answers, so later servers are not probed once one is
    // reachable.
    const bool reachable =
        std::any_of(servers.begin(), servers.end(), [](const TDbServerAddress& server) {
            return CheckServerPort(server.Host, server.Port);
        });
    if (!reachable) {
        const QString onPort = QCoreApplication::translate("TLodvarConnection", " on port ");
        QString message = QCoreApplication::translate("TLodvarConnection",
                                                      "PostgreSQL Server: could not connect to  ") +
                          Fserver + onPort + QString::number(FPort);
        // The message names the first server, then each further one, e.g. "... db1 on port 5432,
        // db2 on port 5433".
        for (const TDbServerAddress& server : FFurtherServers)
            message += QStringLiteral(", ") + server.Host + onPort + QString::number(server.Port);
        throw Exception(message);
    }
    try {
        // The connection is closed before its settings change and is opened again only after all
        // of them are set.
        Fcnn->SetConnected(false);
        Fcnn->SetServer(Fserver);
        Fcnn->SetPortNumber(FPort);
        Fcnn->SetFurtherServers(FFurtherServers);
        Fcnn->SetTargetSessionAttrs(FTargetSessionAttrs);
        Fcnn->SetDatabase(FDBname);
        Fcnn->SetUsername(FDBUserName);
        Fcnn->SetPassword(QString::fromLatin1(SiteConfig::ProfilePassword));
        Fcnn->SetConnected(true);
    } catch (const EDatabaseError&) {
        // A database error from any setter or from the connect gives false; other exceptions
        // propagate.
        return false;
    }
    // Returns the connection's own state, so a connect that raises nothing but stays closed also
    // gives false.
    return Fcnn->Connected();
}
