// The main window's offline map: "Офлайн-мапа" opens a local tile archive (MBTiles) whose
// tiles the map shows over its base map, and remembers it in the main settings file
// ([MAP] MBTILES), from which the next start opens it again. An archive that cannot be
// opened, or that goes while the program runs, is named in a message box and the map goes
// on without it.
#pragma once

#include <QObject>
#include <memory>

class QAction;
class QWidget;
class TMbTilesLayer;
class TRibbon;
class TWebMap;

class TTileArchiveControl : public QObject {
    Q_OBJECT

public:
    // window: where the file dialog opens; the action belongs to actionOwner.
    TTileArchiveControl(QWidget& window, TWebMap& map, QObject* actionOwner);
    ~TTileArchiveControl() override;

    QAction* Action() const noexcept { return FAction; }
    // The group "Мапа" with the action's large button.
    void AddRibbonGroup(TRibbon& ribbon, QWidget* tab);

    // The archive shown, or none.
    const TMbTilesLayer* Shown() const noexcept { return FShown.get(); }
    // Shows the archive; false (after the box) when it cannot be opened.
    bool OpenTileArchive(const QString& fileName);
    // Shows the archive and remembers it for the next start.
    bool ChooseTileArchive(const QString& fileName);
    // Opens the archive the main settings file names, if any.
    void OpenConfiguredTileArchive();

private:
    void actTileArchiveExecute();
    void TileArchiveLost(const QString& fileName);

    QWidget& FWindow;
    TWebMap& FMap;
    QAction* FAction;
    std::unique_ptr<TMbTilesLayer> FShown;
};
