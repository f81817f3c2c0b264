// The fix estimate's controls in the main window, an addition that is off at every start:
// in the bearings' ribbon group (they act on the bearings), behind a separator, "Оцінка
// місця" turns the estimate on, "СКВ пеленга" sets the bearing standard deviation it
// assumes (degrees) and "Кольори станцій" turns the station colours on; under the map, shown
// while the estimate is on, a panel with the deviation in use, the estimate (or why there
// is none) and each bearing's residual, with a check box to leave a bearing out.
#pragma once

class QAbstractItemModel;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QTableView;
class QVBoxLayout;
class QWidget;
class TMapOverlays;
class TRibbonGroup;

struct TFixRibbonItems {
    QCheckBox* Estimate;      // cbFixEstimate
    QDoubleSpinBox* Sigma;    // edBearingSigma, degrees
    QCheckBox* StationColors; // cbStationColors
};
TFixRibbonItems AddFixRibbonItems(TRibbonGroup& group);

struct TFixPanel {
    QWidget* Panel;    // pnlFix, hidden
    QLabel* Sigma;     // lblFixSigma: the bearing standard deviation the estimate assumes
    QLabel* Summary;   // lblFix
    QTableView* Table; // tvFix, over the fix model
};
// Below the map view, in the map panel's layout; the map keeps every pixel the panel does
// not need.
TFixPanel AddFixPanel(QVBoxLayout& mapLayout, QWidget* mapView, QAbstractItemModel& fixModel);

// The items drive the overlays' estimate and colours; the panel shows the estimate. Items
// that hold other than their initial values (restored from the window state) take effect.
void ConnectFix(const TFixRibbonItems& items, const TFixPanel& panel, TMapOverlays& map);

// Sets the texts of the items and the panel in the current language.
void RetranslateFix(const TFixRibbonItems& items, const TFixPanel& panel, TMapOverlays& map);
