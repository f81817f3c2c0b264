/*
 * Builds the fix estimate's ribbon items and the panel under the map, wires them to the map
 * overlays, and sets their texts. AddFixRibbonItems and AddFixPanel create the widgets and return
 * raw pointers in small structs, which ConnectFix and RetranslateFix then take by value into their
 * lambdas. ConnectFix needs both structs and the overlays, and replays any value that differs from
 * the initial one, so it belongs after the window state is restored.
 */
#include "ui/forms/FixControls.h"

#include "ui/forms/Guarded.h"
#include "ui/map/MapOverlays.h"
#include "ui/ribbon/Ribbon.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Caps the panel, so the map view keeps the rest of the height.
constexpr int PanelMaxHeight = 180; // pixels

// Formats with the spin box's own textFromValue and suffix, so the label reads exactly as the box
// does, e.g. "2.5°".
void ShowSigma(const TFixRibbonItems& items, const TFixPanel& panel) {
    panel.Sigma->setText(
        QCoreApplication::translate("FixControls", "СКВ пеленга: %1")
            .arg(items.Sigma->textFromValue(items.Sigma->value()) + items.Sigma->suffix()));
}

} // namespace

TFixRibbonItems AddFixRibbonItems(TRibbonGroup& group) {
    group.AddSeparator();
    auto* estimate = new QCheckBox;
    estimate->setObjectName(QStringLiteral("cbFixEstimate"));
    auto* sigma = new QDoubleSpinBox;
    sigma->setObjectName(QStringLiteral("edBearingSigma"));
    // Range 0.1 to 30 degrees at one decimal, stepping by 0.5.
    sigma->setRange(0.1, 30);
    sigma->setDecimals(1);
    sigma->setSingleStep(0.5);
    sigma->setSuffix(QStringLiteral("°"));
    // Set before any connection exists, so no signal reaches the overlays; ConnectFix compares
    // against this same default.
    sigma->setValue(TFixModel::DefaultSigmaDegrees);
    auto* colours = new QCheckBox;
    colours->setObjectName(QStringLiteral("cbStationColors"));
    group.AddItem(estimate);
    group.AddCaptionedItem(QString(), sigma);
    group.AddItem(colours);
    return {estimate, sigma, colours};
}

// Widgets added to the layout of the new panel become its children, and adding the panel to
// mapLayout reparents it into the map's container.
TFixPanel AddFixPanel(QVBoxLayout& mapLayout, QWidget* mapView, QAbstractItemModel& fixModel) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pnlFix"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* sigma = new QLabel;
    sigma->setObjectName(QStringLiteral("lblFixSigma"));
    auto* summary = new QLabel;
    summary->setObjectName(QStringLiteral("lblFix"));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* table = new QTableView;
    table->setObjectName(QStringLiteral("tvFix"));
    table->setModel(&fixModel);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // Compact rows: the font's height plus 6 pixels.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    layout->addWidget(sigma);
    layout->addWidget(summary);
    layout->addWidget(table);
    // The Maximum vertical policy, the height cap and the map view's stretch factor of 1 together
    // give the map every spare pixel.
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    panel->setMaximumHeight(PanelMaxHeight);
    panel->setVisible(false);
    mapLayout.addWidget(panel);
    mapLayout.setStretchFactor(mapView, 1);
    return {panel, sigma, summary, table};
}

void ConnectFix(const TFixRibbonItems& items, const TFixPanel& panel, TMapOverlays& map) {
    TMapOverlays* overlays = &map;
    // The overlays are the context object, so these connections are dropped when the overlays are
    // destroyed.
    QObject::connect(items.Estimate, &QCheckBox::toggled, overlays,
                     Guarded([items, panel, overlays] {
                         // One check box both shows the panel and switches the estimate on, so the
                         // two always agree.
                         panel.Panel->setVisible(items.Estimate->isChecked());
                         overlays->SetFixEnabled(items.Estimate->isChecked());
                     }));
    QObject::connect(items.Sigma, &QDoubleSpinBox::valueChanged, overlays,
                     Guarded([items, panel, overlays] {
                         ShowSigma(items, panel);
                         overlays->SetBearingSigma(items.Sigma->value());
                     }));
    QObject::connect(items.StationColors, &QCheckBox::toggled, overlays, Guarded([items, overlays] {
                         overlays->SetStationColorsEnabled(items.StationColors->isChecked());
                     }));
    // Re-reads the summary whenever the fix model is reset or its data changes.
    const auto showSummary = [panel, overlays] {
        panel.Summary->setText(overlays->FixModel().SummaryText());
    };
    QObject::connect(&map.FixModel(), &QAbstractItemModel::modelReset, panel.Summary, showSummary);
    QObject::connect(&map.FixModel(), &QAbstractItemModel::dataChanged, panel.Summary, showSummary);
    // Replays restored values to the overlays: for example, a restored sigma of 3.0 emits
    // valueChanged(3.0), which updates the label and the overlays; values equal to the initial
    // ones are not replayed.
    if (items.Estimate->isChecked())
        emit items.Estimate->toggled(true);
    if (items.Sigma->value() != TFixModel::DefaultSigmaDegrees)
        emit items.Sigma->valueChanged(items.Sigma->value());
    if (items.StationColors->isChecked())
        emit items.StationColors->toggled(true);
}

// Called to set texts in the current language; the sigma label and the summary are rebuilt as
// well, since their texts are composed in code.
void RetranslateFix(const TFixRibbonItems& items, const TFixPanel& panel, TMapOverlays& map) {
    items.Estimate->setText(QCoreApplication::translate("FixControls", "Оцінка місця"));
    items.Estimate->setToolTip(QCoreApplication::translate(
        "FixControls", "Найімовірніше місце джерела за всіма вибраними пеленгами, з еліпсом 95 %"));
    TRibbonGroup::SetItemCaption(*items.Sigma,
                                 QCoreApplication::translate("FixControls", "СКВ пеленга"));
    items.StationColors->setText(QCoreApplication::translate("FixControls", "Кольори станцій"));
    // The tool tip repeats the caption.
    items.StationColors->setToolTip(items.StationColors->text());
    ShowSigma(items, panel);
    panel.Summary->setText(map.FixModel().SummaryText());
}
