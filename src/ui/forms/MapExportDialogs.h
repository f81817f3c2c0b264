// The main window's export of what the map shows: "Експорт" writes it as GeoJSON, KML, KMZ
// or CSV (by the suffix the save dialog gives), "Зберегти зображення" the map view as PNG.
// With nothing on the map, "Експорт" says so and opens no dialog. Each writes the file
// whole or not at all and shows a failure in a message box. The dialogs open in the folder
// of the last export, the documents folder first.
#pragma once

#include "ui/map/MapSnapshot.h"

#include <QObject>
#include <functional>

class QAction;
class QWidget;
class TDataRowSelection;
class TGridView;
class TRibbon;
class TRibbonGroup;

// The columns a view shows, in the order its header shows them, with its selected rows.
TExportGrid ExportGridOf(const TGridView& view, const TDataRowSelection& selectedRows);

class TMapExportDialogs : public QObject {
    Q_OBJECT

public:
    using TTakeSnapshot = std::function<TMapSnapshot()>;
    using TMapView = std::function<QWidget&()>;

    // window: where the dialogs open; what to export is asked for when an export runs; the
    // actions belong to actionOwner.
    TMapExportDialogs(QWidget& window, TTakeSnapshot takeSnapshot, TMapView mapView,
                      QObject* actionOwner);

    // The group "Експорт" with the two large buttons.
    void AddRibbonGroup(TRibbon& ribbon, QWidget* tab);

    // They return whether a file was written.
    bool ExportMap(const QString& fileName);
    bool SaveMapImage(const QString& fileName);

protected:
    // The window passes QEvent::LanguageChange on to it.
    bool event(QEvent* event) override;

private:
    void RetranslateUi();
    void actExportExecute();
    void actSaveImageExecute();
    // Asks for a file name in the export folder; empty when the operator cancels.
    QString AskSaveFileName(const QString& caption, const QString& suggested,
                            const QString& filter);

    QWidget& FWindow;
    TTakeSnapshot FTakeSnapshot;
    TMapView FMapView;
    QAction* actExport;
    QAction* actSaveImage;
    TRibbonGroup* FGroup = nullptr;
    QString FExportFolder; // where the last export went
};
