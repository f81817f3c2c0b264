/*
 * Puts an offline tile archive on the map. The archive comes from the action's file dialog or from
 * the path in the main settings file, and one opener, made on first use, opens it. The opener's
 * callback either shows the archive as a map layer owned here or names the error in a box. A
 * chosen archive is written to the settings only after it is shown. A queued loss notice from the
 * shown layer takes it off the map.
 */
#include "ui/forms/TileArchiveControl.h"

#include "config/SettingsFiles.h"
#include "config/uUtils.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "tiles/MbTilesOpener.h"
#include "ui/forms/FileDialogs.h"
#include "ui/forms/Guarded.h"
#include "ui/map/MbTilesLayer.h"
#include "ui/map/WebMap.h"
#include "ui/ribbon/Ribbon.h"
#include "ui/ribbon/RibbonIcons.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>

TTileArchiveControl::TTileArchiveControl(QWidget& window, TWebMap& map, QObject* actionOwner)
    : QObject(&window), FWindow(window), FMap(map),
      FAction(new QAction(MapLayersIcon(), QString(), actionOwner)) {
    FAction->setObjectName(QStringLiteral("actTileArchive"));
    RetranslateUi();
    connect(FAction, &QAction::triggered, this, Guarded([this] { actTileArchiveExecute(); }));
}

TTileArchiveControl::~TTileArchiveControl() = default;

void TTileArchiveControl::AddRibbonGroup(TRibbon& ribbon, QWidget* tab) {
    FGroup = ribbon.AddGroup(tab, tr("Мапа"));
    FGroup->AddLargeButton(FAction);
}

void TTileArchiveControl::RetranslateUi() {
    FAction->setText(tr("Офлайн-мапа"));
    FAction->setToolTip(tr("Відкрити архів тайлів MBTiles: детальна мапа без інтернету"));
    // Until AddRibbonGroup has run there is no group, so only the action's texts change.
    if (FGroup != nullptr)
        FGroup->SetCaption(tr("Мапа"));
}

bool TTileArchiveControl::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    return QObject::event(event);
}

void TTileArchiveControl::OpenConfiguredTileArchive() {
    const TIniFile ini(MainSettingsFileName(SessionSettingsFolder()));
    // Environment variables in the stored path are expanded and blanks trimmed. An empty result
    // opens nothing, and with no callback passed, nothing is written back to the settings.
    const QString fileName = ExpandEnvStr(ReadKey(ini, MainSettings::MbTiles)).trimmed();
    if (!fileName.isEmpty())
        OpenTileArchive(fileName);
}

void TTileArchiveControl::OpenTileArchive(const QString& fileName,
                                          const std::function<void()>& shown) {
    if (!FOpener)
        FOpener = std::make_unique<TMbTilesOpener>();
    // The same opener serves each later open. Its callback gets either an archive, or a null one
    // with the error text.
    FOpener->Open(fileName, [this, shown](std::unique_ptr<TMbTiles> archive, const QString& error) {
        if (ShowTileArchive(std::move(archive), error) && shown)
            shown();
    });
}

bool TTileArchiveControl::ShowTileArchive(std::unique_ptr<TMbTiles> archive, const QString& error) {
    if (!archive) {
        ShowMessage(tr("Error while opening the tile archive:\r") + error);
        // FShown is left untouched, so any archive shown before stays on the map.
        return false;
    }
    auto layer = std::make_unique<TMbTilesLayer>(std::move(archive));
    // The page learns of a loss while it asks for a tile; the box waits for the event loop.
    connect(layer.get(), &TMbTilesLayer::Lost, this, &TTileArchiveControl::TileArchiveLost,
            Qt::QueuedConnection);
    // The map gets the new layer first, and only then is the old layer in FShown released.
    FMap.SetTileArchive(layer->MapLayer());
    FShown = std::move(layer);
    return true;
}

void TTileArchiveControl::ChooseTileArchive(const QString& fileName) {
    const QString chosen = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    // The absolute native path is what gets stored, and only once the archive is shown, so a file
    // that fails to open is never remembered.
    OpenTileArchive(chosen, [this, chosen] { RememberTileArchive(chosen); });
}

void TTileArchiveControl::RememberTileArchive(const QString& chosen) {
    try {
        // A path too long for the settings file is refused before anything is written, and the
        // archive stays shown.
        if (chosen.size() > TIniFile::MaxValueLength)
            throw Exception(tr("the archive's path is longer than %1 characters")
                                .arg(TIniFile::MaxValueLength));
        const TIniFile ini(MainSettingsFileName(SessionSettingsFolder()));
        WriteKey(ini, MainSettings::MbTiles, chosen);
    } catch (const Exception& e) {
        ShowMessage(
            tr("The tile archive is shown, but it cannot be remembered for the next start:\r") +
            e.Message());
    }
}

void TTileArchiveControl::TileArchiveLost(const QString& fileName) {
    // A notice from a layer that has since been replaced names another file, or comes after FShown
    // is gone, and is ignored.
    if (!FShown || FShown->Archive().FileName() != fileName)
        return;
    FMap.SetTileArchive(std::nullopt);
    FShown.reset();
    ShowMessage(tr("The tile archive is no longer available:\r%1\rThe map goes on without it.")
                    .arg(fileName));
}

void TTileArchiveControl::actTileArchiveExecute() {
    QString folder = FShown ? QFileInfo(FShown->Archive().FileName()).absolutePath() : QString();
    // The dialog starts in the shown archive's folder, or in Documents when nothing is shown or
    // that folder no longer exists.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = DocumentsFolder();
    const QString fileName = QFileDialog::getOpenFileName(&FWindow, tr("Офлайн-мапа"), folder,
                                                          tr("MBTiles (*.mbtiles);;Усі файли (*)"));
    if (!fileName.isEmpty())
        ChooseTileArchive(fileName);
}
