/*
 * Builds the ribbon's two export actions and runs them. Each asks for a save file name in a
 * remembered folder, then writes either a map snapshot taken at that moment or an image of the map
 * view, and shows failures and an empty map in message boxes. The snapshot and the view come from
 * functions given to the constructor, so each export sees the map as it is when it runs. Texts are
 * set at construction and again on each language change; the ribbon group's caption follows only
 * once AddRibbonGroup has made it. ExportGridOf separately lists a grid's shown columns in header
 * order, with its selected rows, for an export grid.
 */
#include "ui/forms/MapExportDialogs.h"

#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "ui/forms/FileDialogs.h"
#include "ui/forms/Guarded.h"
#include "ui/grid/GridView.h"
#include "ui/map/MapExport.h"
#include "ui/ribbon/Ribbon.h"
#include "ui/ribbon/RibbonIcons.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>

namespace {

QString NothingToExport() {
    return QCoreApplication::translate("TMapExportDialogs",
                                       "Nothing to export: the map shows no stations, bearings "
                                       "or intersections.");
}

QString Stamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace

TExportGrid ExportGridOf(const TGridView& view, const TDataRowSelection& selectedRows) {
    const QHeaderView& header = *view.header();
    const TGridColumnsModel& columns = view.Columns();
    QVector<TExportColumn> shown;
    // Walks visual positions so the columns come in the order the operator arranged them; hidden
    // sections and sections beyond the model's column count are skipped, and an empty caption
    // falls back to the field name.
    for (int visual = 0; visual < header.count(); ++visual) {
        const int c = header.logicalIndex(visual);
        if (header.isSectionHidden(c) || c >= columns.columnCount())
            continue;
        const TGridColumn& column = columns.Column(c);
        shown.append(
            {column.FieldName, column.Caption.isEmpty() ? column.FieldName : column.Caption});
    }
    return {selectedRows, shown};
}

TMapExportDialogs::TMapExportDialogs(QWidget& window, TTakeSnapshot takeSnapshot, TMapView mapView,
                                     QObject* actionOwner)
    : QObject(&window), FWindow(window), FTakeSnapshot(std::move(takeSnapshot)),
      FMapView(std::move(mapView)), actExport(new QAction(ExportIcon(), QString(), actionOwner)),
      actSaveImage(new QAction(PictureIcon(), QString(), actionOwner)) {
    actExport->setObjectName(QStringLiteral("actExport"));
    actSaveImage->setObjectName(QStringLiteral("actSaveImage"));
    // Texts are set before the actions are placed anywhere, so they carry captions from the start.
    RetranslateUi();
    connect(actExport, &QAction::triggered, this, Guarded([this] { actExportExecute(); }));
    connect(actSaveImage, &QAction::triggered, this, Guarded([this] { actSaveImageExecute(); }));
}

void TMapExportDialogs::AddRibbonGroup(TRibbon& ribbon, QWidget* tab) {
    FGroup = ribbon.AddGroup(tab, tr("Експорт"));
    FGroup->AddLargeButton(actExport);
    FGroup->AddLargeButton(actSaveImage);
}

void TMapExportDialogs::RetranslateUi() {
    actExport->setText(tr("Експорт"));
    actExport->setToolTip(tr("Зберегти показане на мапі у файл GeoJSON, KML, KMZ або CSV"));
    actSaveImage->setText(tr("Зберегти зображення"));
    actSaveImage->setToolTip(tr("Зберегти мапу, як її видно, у файл PNG"));
    // The group exists only after AddRibbonGroup, so a language change before that updates only
    // the actions.
    if (FGroup != nullptr)
        FGroup->SetCaption(tr("Експорт"));
}

bool TMapExportDialogs::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    return QObject::event(event);
}

bool TMapExportDialogs::ExportMap(const QString& fileName) {
    try {
        // A fresh snapshot is taken here because the map may have changed while the save dialog
        // was open, so emptiness is checked again.
        const TMapSnapshot snapshot = FTakeSnapshot();
        if (snapshot.IsEmpty()) {
            ShowMessage(NothingToExport());
            return false;
        }
        ExportMapSnapshot(snapshot, fileName);
        // The file has already been written; the message only reports how many markers were left
        // out of it.
        if (snapshot.LeftOutMarkers > 0)
            ShowMessage(LeftOutMarkersText(snapshot.LeftOutMarkers));
        return true;
    } catch (const Exception& e) {
        ShowMessage(tr("Error while exporting the map:\r") + e.Message());
        return false;
    }
}

bool TMapExportDialogs::SaveMapImage(const QString& fileName) {
    try {
        SaveWidgetImage(FMapView(), fileName);
        return true;
    } catch (const Exception& e) {
        ShowMessage(tr("Error while saving the map image:\r") + e.Message());
        return false;
    }
}

QString TMapExportDialogs::AskSaveFileName(const QString& caption, const QString& suggested,
                                           const QString& filter) {
    // The first dialog opens in the documents folder, and later ones in the folder of the last
    // chosen file, even if writing that file then failed.
    if (FExportFolder.isEmpty())
        FExportFolder = DocumentsFolder();
    QString chosenFilter;
    QString fileName = QFileDialog::getSaveFileName(
        &FWindow, caption, QDir(FExportFolder).filePath(suggested), filter, &chosenFilter);
    if (fileName.isEmpty())
        return {};
    // A bare name takes the suffix of the chosen file type.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += SuffixOfFilter(chosenFilter);
    // Remembered as soon as a name is chosen, before anything is written.
    FExportFolder = QFileInfo(fileName).absolutePath();
    return fileName;
}

void TMapExportDialogs::actExportExecute() {
    // Checked before the dialog so the operator is not asked for a name when there is nothing to
    // write; ExportMap takes its own snapshot afterwards.
    if (FTakeSnapshot().IsEmpty()) {
        ShowMessage(NothingToExport());
        return;
    }
    const QString fileName = AskSaveFileName(
        tr("Експорт"), QStringLiteral("lodvar-%1.geojson").arg(Stamp()), ExportFileFilter());
    if (!fileName.isEmpty())
        ExportMap(fileName);
}

void TMapExportDialogs::actSaveImageExecute() {
    // There is no emptiness check: the image shows the view whatever it holds.
    const QString fileName =
        AskSaveFileName(tr("Зберегти зображення"), QStringLiteral("lodvar-%1.png").arg(Stamp()),
                        QStringLiteral("PNG (*.png)"));
    if (!fileName.isEmpty())
        SaveMapImage(fileName);
}
