#include "app/uDM.h"

#include "config/Language.h"
#include "config/SettingsFiles.h"
#include "config/uUtils.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/OsServices.h"
#include "ui/forms/ufrmLogin.h"

#include <QDir>
#include <exception>
#include <utility>

Tdm::Tdm(QObject* AOwner, const TStoredSettings& AStoredSettings,
         TBesidePasswordCheck ABesidePasswordCheck)
    : QObject(AOwner), FBesidePasswordCheck(std::move(ABesidePasswordCheck)) {
    setObjectName(QStringLiteral("dm"));
    if (AStoredSettings)
        AStoredSettings(*FQueries.cnn);
    // Stored as connected: a server that cannot be reached ends the construction here.
    FQueries.cnn->SetConnected(true);
    try {
        DataModuleCreate(this);
    } catch (const Exception& e) {
        ShowStandardError(e.Message());
    } catch (const std::exception& e) {
        ShowStandardError(QString::fromLocal8Bit(e.what()));
    }
}

Tdm::~Tdm() = default;

void Tdm::RunBesidePasswordCheck() const noexcept {
    if (!FBesidePasswordCheck)
        return;
    try {
        FBesidePasswordCheck();
    } catch (...) {
        // Whatever failed here fails again, with its message, when the window is built.
    }
}

TLoginOutcome Tdm::CheckUserPassword(const QString& ALogin, const QString& APassword) {
    return CheckLogin(*FQueries.qUsers, ALogin, APassword, [this] { RunBesidePasswordCheck(); });
}

void Tdm::LoginDialogClosed() {
    FQueries.qUsers->Close();
    FQueries.qCommands->Close();
    FQueries.qIntersections->Close();
}

void Tdm::DataModuleCreate(QObject*) {
    FQueries.cnn->SetLocalFailover(true);
    FQueries.cnn->SetConnected(false);
    // The machine name itself is not kept: only the box on a failure to read it shows.
    GetPCName();
    if (FQueries.cnn->Connected())
        FQueries.cnn->Close();

    const QChar d = Os::PathDelimiter();
    const QString localAppData = ExpandEnvStr(QStringLiteral("%LOCALAPPDATA%"));
    FHDDirPath = localAppData + d + QStringLiteral("KAVEX") + d;
    FUserBinDir = UserBinDirUnder(localAppData);

    if (!ForceFolder(FHDDirPath) || !ForceFolder(FUserBinDir))
        return;
    Os::SetCurrentDir(FUserBinDir);

    const TIniFile mainSettings(MainSettingsFileName(FUserBinDir));
    FDebug = ReadKey(mainSettings, MainSettings::Debug);
    // The language the operator chose last time, before the first window shows.
    if (const TLanguage language = ReadLanguage(mainSettings); language != TLanguage::Design)
        ApplyLanguage(language);

    try {
        FisStart = ExecuteLogin(*this, Fdb_cnn);
    } catch (const Exception& e) {
        FisStart = false;
        ShowMessage(tr("Authorization Error:") + e.Message());
        return;
    }

    try {
        if (!Fdb_cnn || !Fdb_cnn->Connect())
            FisStart = false;
    } catch (const Exception& e) {
        ShowStandardError(e.Message());
        FisStart = false;
    }
}

bool Tdm::ForceFolder(const QString& APath) {
    // A relative path (LOCALAPPDATA unset) would land wherever the process was started.
    if (QDir::isAbsolutePath(APath) && (Os::DirectoryExists(APath) || Os::CreateDir(APath)))
        return true;
    ShowMessage(tr("Can not create Directory:\r") + APath);
    return false;
}

QString Tdm::GetPCName() {
    if (const std::optional<QString> name = Os::ComputerName())
        return *name;
    ShowMessage(tr("Не удалось определить имя компьютера"));
    return QString();
}
