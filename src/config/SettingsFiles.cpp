/*
 * Builds settings paths by plain string joining and passes each typed key's section, name and
 * default to the matching TIniFile call, so callers name a key record rather than three separate
 * strings.
 */
#include "config/SettingsFiles.h"

#include "platform/OsServices.h"

#include <QDir>

// Joined with '/', not Os::PathDelimiter, and the result depends on the current directory that the
// session set beforehand.
QString SessionSettingsFolder() {
    return QDir::currentPath() + QLatin1Char('/');
}

QString MainSettingsFileName(const QString& userBinDir) {
    return userBinDir + MainSettings::FileName;
}

QString ConnectionFileName(const QString& userBinDir, const QString& alias) {
    return userBinDir + alias + ConnectionFile::FileExtension;
}

QString ReadKey(const TIniFile& file, const TIniTextKey& key) {
    return file.ReadString(key.Section, key.Name, key.Default);
}

int ReadKey(const TIniFile& file, const TIniIntegerKey& key) {
    return file.ReadInteger(key.Section, key.Name, key.Default);
}

bool ReadKey(const TIniFile& file, const TIniBoolKey& key) {
    return file.ReadBool(key.Section, key.Name, key.Default);
}

void WriteKey(const TIniFile& file, const TIniTextKey& key, const QString& value) {
    file.WriteString(key.Section, key.Name, value);
}

void WriteKey(const TIniFile& file, const TIniIntegerKey& key, int value) {
    file.WriteInteger(key.Section, key.Name, value);
}

QString UserBinDirUnder(const QString& localAppDataFolder) {
    const QChar d = Os::PathDelimiter();
    return localAppDataFolder + d + QStringLiteral("KAVEX") + d + QStringLiteral("Lodvar") + d;
}

// For 3 this gives the key "server3" in Server's section with an empty default, so a missing key
// reads as empty; FurtherPort(3) gives "Port3" with Port's default of 0.
TIniTextKey ConnectionFile::FurtherServer(int number) {
    return {Server.Section, Server.Name + QString::number(number), QString()};
}

TIniIntegerKey ConnectionFile::FurtherPort(int number) {
    return {Port.Section, Port.Name + QString::number(number), Port.Default};
}
