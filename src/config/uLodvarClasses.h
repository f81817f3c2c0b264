// The connection profile: where an operator's database is (server, port, database
// and user name), loaded from the connection file of an alias in the per-user
// settings folder, probed over TCP and applied to the session's connection.
//
// A profile may name further servers (a streaming standby, a second site) and which
// kind of server to accept (target_session_attrs); the session's connection then
// moves to the next server that answers when the one in use goes away. A profile
// without them behaves as designed.
#pragma once

#include "data/uDbConnection.h"

#include <QString>
#include <vector>

class TLodvarConnection {
public:
    // AUserBinDir: the per-user settings folder, ending in a path delimiter; the
    // connection files live there. Acnn: the session connection that Connect points
    // at this profile; it must outlive the profile.
    TLodvarConnection(QString AUserBinDir, TDbConnection& Acnn);

    const QString& server() const noexcept { return Fserver; }
    void setServer(const QString& AValue) { Fserver = AValue; }
    int Port() const noexcept { return FPort; }
    // Ports outside 1..65534 (0, negative, 65535 and above) become 5432.
    void SetPortNumber(int APort);
    const QString& Alias() const noexcept { return FAlias; }
    void setAlias(const QString& AValue) { FAlias = AValue; }
    const QString& DBName() const noexcept { return FDBname; }
    void setDBName(const QString& AValue) { FDBname = AValue; }
    const QString& DBUserName() const noexcept { return FDBUserName; }
    void setDBUserName(const QString& AValue) { FDBUserName = AValue; }
    const QString& dbPasswd() const noexcept { return FdbPasswd; }
    void setDbPasswd(const QString& AValue) { FdbPasswd = AValue; }
    // Servers tried in turn after server:Port; none for a designed profile. Their ports
    // follow the rule of SetPortNumber.
    const std::vector<TDbServerAddress>& FurtherServers() const noexcept { return FFurtherServers; }
    void setFurtherServers(std::vector<TDbServerAddress> AServers);
    // Empty (libpq's "any"), "primary", "standby" or "prefer-standby".
    const QString& TargetSessionAttrs() const noexcept { return FTargetSessionAttrs; }
    void setTargetSessionAttrs(const QString& AValue) { FTargetSessionAttrs = AValue; }
    // Every server of the profile, the first one first.
    std::vector<TDbServerAddress> Servers() const;

    // Loads the connection file of ADBAlias (ADBAlias + ".pdb", or ADBAlias itself when
    // it already holds ".pdb" in any letter case). A missing file is success with the
    // profile unchanged when AIgnore is true; otherwise, and on any other error (among
    // them a file that is no readable regular file of at most TIniFile::MaxFileSize
    // bytes, or a target_session_attrs the profile cannot use), a message box
    // "Error in LoadByAlias: ..." and false.
    bool LoadByAlias(const QString& ADBAlias, bool AIgnore);

    // Writes this profile as the connection file of ADBAlias in the layout that
    // LoadByAlias reads (further servers and target_session_attrs only when it has
    // them), plus the stored-password text of dbPasswd under [IDB_CONNECTION]
    // idb_passwd. Raises the INI service's error when refused.
    bool SaveByAlias(const QString& ADBAlias) const;

    // True when something accepts TCP connections at AServer:APort; nothing is sent.
    static bool CheckServerPort(const QString& AServer, int APort);

    // Probes the servers' ports in turn until one answers (raising "PostgreSQL Server:
    // could not connect to  ..." once, naming each server, when none does), then
    // reconnects the session connection with this profile (all its servers) and the
    // fixed profile password. A database error gives false without a message.
    bool Connect();

private:
    QString FUserBinDir;
    TDbConnection* Fcnn;

    QString Fserver;
    int FPort = 0;
    QString FAlias;
    QString FDBname;
    QString FDBUserName;
    QString FdbPasswd;
    std::vector<TDbServerAddress> FFurtherServers;
    QString FTargetSessionAttrs;
};
