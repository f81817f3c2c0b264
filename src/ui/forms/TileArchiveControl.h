// The main window's offline map: "Офлайн-мапа" opens a local tile archive (MBTiles) whose
// tiles the map shows over its base map, and remembers it in the main settings file
// ([MAP] MBTILES), from which the next start opens it again. An archive that cannot be
// opened, or that goes while the program runs, is named in a message box and the map goes
// on without it. Archives open in the background (a slow or hostile one must not hold up
// the window); the archive shown before stays until the new one is there.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QAction;
class QWidget;
class TMbTiles;
class TMbTilesLayer;
class TMbTilesOpener;
class TRibbon;
class TRibbonGroup;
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
    // Opens the archive and shows it, then runs shown; an archive that cannot be opened is
    // named in a box instead.
    void OpenTileArchive(const QString& fileName, const std::function<void()>& shown = {});
    // Opens and shows the archive and remembers it for the next start.
    void ChooseTileArchive(const QString& fileName);
    // Opens the archive the main settings file names, if any.
    void OpenConfiguredTileArchive();

protected:
    // The window passes QEvent::LanguageChange on to it.
    bool event(QEvent* event) override;

private:
    void RetranslateUi();
    void actTileArchiveExecute();
    void TileArchiveLost(const QString& fileName);
    bool ShowTileArchive(std::unique_ptr<TMbTiles> archive, const QString& error);
    void RememberTileArchive(const QString& chosen);

    QWidget& FWindow;
    TWebMap& FMap;
    QAction* FAction;
    TRibbonGroup* FGroup = nullptr;
    std::unique_ptr<TMbTilesLayer> FShown;
    std::unique_ptr<TMbTilesOpener> FOpener; // made on the first open
};
