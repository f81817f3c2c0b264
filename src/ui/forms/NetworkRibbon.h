// The ribbon group "Мережа" of the network view: its controls, their texts in the language
// chosen, and what the operator does with them, told as signals. It shows the view's state
// (Show) without telling it back, and holds no behaviour of the view. The actions exist
// from construction; the other controls once the group is added.
#pragma once

#include "tiles/LayerFilter.h"

#include <QObject>
#include <QStringList>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QMenu;
class QSlider;
class QSpinBox;
class QTimeEdit;
class QToolButton;
class QWidget;
class TRibbon;
class TRibbonGroup;

class TNetworkRibbon : public QObject {
    Q_OBJECT

public:
    // What the controls show of the view.
    struct TState {
        bool Loaded = false; // a range is shown
        bool Playing = false;
        int RangeMinutes = 0; // the slider's end
        int PositionMinutes = 0;
        bool WindowOn = false;
        int WindowHours = 6;
        bool Density = false;
    };

    explicit TNetworkRibbon(QObject* parent = nullptr);

    // Adds the group with its controls to the tab; dialogs of the group open over the tab.
    void AddTo(TRibbon& ribbon, QWidget* tab);
    void RetranslateUi();
    // Shows the state in the controls without their signals.
    void Show(const TState& state);
    // The stations' menu: one check entry a station, in the order of the names.
    void SetStations(const QStringList& names, const std::vector<bool>& shown);
    // The chosen hours of the day (seconds from midnight, the end's last minute included);
    // none while the check is off.
    std::optional<TLayerFilter::TTimeOfDay> TimeOfDay() const;
    QWidget* DialogParent() const noexcept { return FTab; }

    // Components, by name, for tests.
    QCheckBox* cbNetwork = nullptr;
    QCheckBox* cbNetworkDensity = nullptr;
    QCheckBox* cbNetworkRasterLarge = nullptr;
    QToolButton* btnNetworkStations = nullptr;
    QToolButton* btnNetworkBands = nullptr;
    QCheckBox* cbNetworkTimeOfDay = nullptr;
    QTimeEdit* edNetworkFrom = nullptr;
    QTimeEdit* edNetworkTo = nullptr;
    QCheckBox* cbNetworkWindow = nullptr;
    QSlider* slNetworkTime = nullptr;
    QSpinBox* edNetworkWindowHours = nullptr;
    QAction* actNetworkPlay = nullptr;
    QAction* actNetworkExportPng = nullptr;
    QAction* actNetworkExportGeoJson = nullptr;

signals:
    void ShownToggled(bool on);
    void DensityToggled(bool on);
    void StationToggled(int index, bool on);
    void BandToggled(int band, bool on);
    void TimeOfDayChanged();
    void WindowToggled(bool on);
    void PositionMoved(int minutes);
    void WindowHoursChanged(int hours);
    void PlayToggled(bool on);
    void ExportPngTriggered();
    void ExportGeoJsonTriggered();

private:
    void SetTexts();

    TState FState;
    QMenu* FStationMenu = nullptr;
    QMenu* FBandMenu = nullptr;
    QWidget* FTab = nullptr;
    TRibbonGroup* FGroup = nullptr;
};
