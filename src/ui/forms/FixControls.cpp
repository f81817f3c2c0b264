#include "ui/forms/FixControls.h"

#include "ui/forms/Guarded.h"
#include "ui/map/MapOverlays.h"
#include "ui/ribbon/Ribbon.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int PanelMaxHeight = 180; // pixels

} // namespace

TFixRibbonItems AddFixRibbonItems(TRibbonGroup& group) {
    group.AddSeparator();
    auto* estimate = new QCheckBox(QStringLiteral("Оцінка місця"));
    estimate->setObjectName(QStringLiteral("cbFixEstimate"));
    estimate->setToolTip(
        QStringLiteral("Найімовірніше місце джерела за всіма вибраними пеленгами, з еліпсом 95 %"));
    auto* sigma = new QDoubleSpinBox;
    sigma->setObjectName(QStringLiteral("edBearingSigma"));
    sigma->setRange(0.1, 30);
    sigma->setDecimals(1);
    sigma->setSingleStep(0.5);
    sigma->setSuffix(QStringLiteral("°"));
    sigma->setValue(TFixModel::DefaultSigmaDegrees);
    auto* colours = new QCheckBox(QStringLiteral("Кольори станцій"));
    colours->setObjectName(QStringLiteral("cbStationColors"));
    colours->setToolTip(colours->text());
    group.AddItem(estimate);
    group.AddCaptionedItem(QStringLiteral("СКВ пеленга"), sigma);
    group.AddItem(colours);
    return {estimate, sigma, colours};
}

TFixPanel AddFixPanel(QVBoxLayout& mapLayout, QWidget* mapView, QAbstractItemModel& fixModel) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pnlFix"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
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
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    layout->addWidget(summary);
    layout->addWidget(table);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    panel->setMaximumHeight(PanelMaxHeight);
    panel->setVisible(false);
    mapLayout.addWidget(panel);
    mapLayout.setStretchFactor(mapView, 1);
    return {panel, summary, table};
}

void ConnectFix(const TFixRibbonItems& items, const TFixPanel& panel, TMapOverlays& map) {
    TMapOverlays* overlays = &map;
    QObject::connect(items.Estimate, &QCheckBox::toggled, overlays,
                     Guarded([items, panel, overlays] {
                         panel.Panel->setVisible(items.Estimate->isChecked());
                         overlays->SetFixEnabled(items.Estimate->isChecked());
                     }));
    QObject::connect(
        items.Sigma, &QDoubleSpinBox::valueChanged, overlays,
        Guarded([items, overlays] { overlays->SetBearingSigma(items.Sigma->value()); }));
    QObject::connect(items.StationColors, &QCheckBox::toggled, overlays, Guarded([items, overlays] {
                         overlays->SetStationColorsEnabled(items.StationColors->isChecked());
                     }));
    const auto showSummary = [panel, overlays] {
        panel.Summary->setText(overlays->FixModel().SummaryText());
    };
    QObject::connect(&map.FixModel(), &QAbstractItemModel::modelReset, panel.Summary, showSummary);
    QObject::connect(&map.FixModel(), &QAbstractItemModel::dataChanged, panel.Summary, showSummary);
}
