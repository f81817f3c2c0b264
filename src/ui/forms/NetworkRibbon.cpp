/*
 * Builds the network group of a ribbon and relays its controls as signals. The three actions exist
 * from construction and stay disabled until Show reports loaded data, while the check boxes,
 * menus, time edits, slider and spin box are made only by AddTo. Show pushes the view's state into
 * the controls with their signals blocked, so a state update does not come back as a change.
 * SetStations rebuilds the station menu, and TimeOfDay reads the hour filter. SetTexts runs at
 * construction, at the end of AddTo and on every language change, and sets only the actions' texts
 * until the group exists.
 */
#include "ui/forms/NetworkRibbon.h"

#include "tiles/NetworkPicture.h"
#include "ui/ribbon/Ribbon.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

namespace {

// The texts keep the view's translation context: they were the view's before the group
// became a unit of its own.
QString Tr(const char* source) {
    // Translated at each call, so the texts follow the current language rather than the one at
    // start.
    return QCoreApplication::translate("TNetworkView", source);
}

namespace Texts {
// QT_TRANSLATE_NOOP only marks the texts for the translation tools under the context Tr looks them
// up in; the translation itself happens when Tr is called.
const char* const Group = QT_TRANSLATE_NOOP("TNetworkView", "Мережа");
const char* const Show = QT_TRANSLATE_NOOP("TNetworkView", "Показати мережу");
const char* const ShowTip =
    QT_TRANSLATE_NOOP("TNetworkView", "Усі пеленги за період дат на мапі, з їхніми засічками");
const char* const Density = QT_TRANSLATE_NOOP("TNetworkView", "Щільність засічок");
const char* const RasterLarge = QT_TRANSLATE_NOOP("TNetworkView", "Растр для великих виборок");
const char* const RasterLargeTip = QT_TRANSLATE_NOOP(
    "TNetworkView",
    "Велику виборку пеленгів команди малювати на мапі растром, а не лінією на пеленг");
const char* const Stations = QT_TRANSLATE_NOOP("TNetworkView", "Станції");
const char* const Bands = QT_TRANSLATE_NOOP("TNetworkView", "Діапазони");
const char* const TimeOfDay = QT_TRANSLATE_NOOP("TNetworkView", "Час доби");
const char* const Window = QT_TRANSLATE_NOOP("TNetworkView", "Часове вікно");
const char* const WindowEnd = QT_TRANSLATE_NOOP("TNetworkView", "Кінець часового вікна");
const char* const WindowHours = QT_TRANSLATE_NOOP("TNetworkView", "Вікно, год");
const char* const Play = QT_TRANSLATE_NOOP("TNetworkView", "Відтворити");
const char* const Pause = QT_TRANSLATE_NOOP("TNetworkView", "Пауза");
const char* const ExportPng = QT_TRANSLATE_NOOP("TNetworkView", "PNG мережі");
const char* const ExportPngTip =
    QT_TRANSLATE_NOOP("TNetworkView", "Зберегти мережу, як її видно на мапі, у PNG");
const char* const ExportGeoJson = QT_TRANSLATE_NOOP("TNetworkView", "GeoJSON щільності");
const char* const ExportGeoJsonTip =
    QT_TRANSLATE_NOOP("TNetworkView", "Зберегти комірки щільності засічок понад поріг у GeoJSON");
// One name per frequency band, indexed by band number, in the same order as the band menu's
// actions.
const char* const BandNames[FrequencyBandCount] = {
    QT_TRANSLATE_NOOP("TNetworkView", "Без частоти"),
    QT_TRANSLATE_NOOP("TNetworkView", "КХ (до 30 МГц)"),
    QT_TRANSLATE_NOOP("TNetworkView", "УКХ (30–300 МГц)"),
    QT_TRANSLATE_NOOP("TNetworkView", "ДМХ (від 300 МГц)"),
};
} // namespace Texts

QCheckBox* CheckBox(const char* name) {
    auto* box = new QCheckBox;
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QToolButton* MenuButton(const QString& name, QMenu* menu) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setMenu(menu);
    // InstantPopup opens the menu on any click, since the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QToolButton* ActionButton(QAction* action) {
    auto* button = new QToolButton;
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QAction* Action(const char* name, QObject* parent) {
    auto* action = new QAction(parent);
    action->setObjectName(QString::fromLatin1(name));
    // Every action starts disabled; Show enables it once data is loaded.
    action->setEnabled(false);
    return action;
}

// The caption, also as the tool tip.
void SetCaption(QAbstractButton* button, const QString& caption) {
    button->setText(caption);
    button->setToolTip(caption);
}

} // namespace

TNetworkRibbon::TNetworkRibbon(QObject* parent) : QObject(parent) {
    actNetworkPlay = Action("actNetworkPlay", this);
    // Checkable, so one action both plays and pauses; toggled carries the new state to
    // PlayToggled.
    actNetworkPlay->setCheckable(true);
    connect(actNetworkPlay, &QAction::toggled, this, &TNetworkRibbon::PlayToggled);
    actNetworkExportPng = Action("actNetworkExportPng", this);
    connect(actNetworkExportPng, &QAction::triggered, this, &TNetworkRibbon::ExportPngTriggered);
    actNetworkExportGeoJson = Action("actNetworkExportGeoJson", this);
    connect(actNetworkExportGeoJson, &QAction::triggered, this,
            &TNetworkRibbon::ExportGeoJsonTriggered);
    // FGroup is still null here, so only the actions get their texts.
    SetTexts();
}

void TNetworkRibbon::AddTo(TRibbon& ribbon, QWidget* tab) {
    TRibbonGroup* group = ribbon.AddGroup(tab, Tr(Texts::Group));
    FGroup = group;
    FTab = tab;
    cbNetwork = CheckBox("cbNetwork");
    cbNetworkDensity = CheckBox("cbNetworkDensity");
    cbNetworkRasterLarge = CheckBox("cbNetworkRasterLarge");
    // The menus are children of the group, so they go with it.
    FStationMenu = new QMenu(group);
    btnNetworkStations = MenuButton(QStringLiteral("btnNetworkStations"), FStationMenu);
    FBandMenu = new QMenu(group);
    // Every band starts checked, and each toggle emits BandToggled with its index; SetTexts relies
    // on this order matching Texts::BandNames.
    for (int band = 0; band < FrequencyBandCount; ++band) {
        QAction* action = FBandMenu->addAction(QString());
        action->setCheckable(true);
        action->setChecked(true);
        connect(action, &QAction::toggled, this,
                [this, band](bool on) { emit BandToggled(band, on); });
    }
    btnNetworkBands = MenuButton(QStringLiteral("btnNetworkBands"), FBandMenu);
    cbNetworkTimeOfDay = CheckBox("cbNetworkTimeOfDay");
    // The default hours cover the whole day, 00:00 to 23:59.
    edNetworkFrom = new QTimeEdit(QTime(0, 0));
    edNetworkFrom->setObjectName(QStringLiteral("edNetworkFrom"));
    edNetworkTo = new QTimeEdit(QTime(23, 59));
    edNetworkTo->setObjectName(QStringLiteral("edNetworkTo"));
    for (QTimeEdit* edit : {edNetworkFrom, edNetworkTo})
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* hours = new QWidget;
    auto* hoursLayout = new QHBoxLayout(hours);
    hoursLayout->setContentsMargins(0, 0, 0, 0);
    hoursLayout->addWidget(edNetworkFrom);
    hoursLayout->addWidget(new QLabel(QStringLiteral("–")));
    hoursLayout->addWidget(edNetworkTo);
    cbNetworkWindow = CheckBox("cbNetworkWindow");
    slNetworkTime = new QSlider(Qt::Horizontal);
    slNetworkTime->setObjectName(QStringLiteral("slNetworkTime"));
    // The slider stays disabled until Show reports loaded data, and its range is set only there.
    slNetworkTime->setMinimumWidth(160);
    slNetworkTime->setEnabled(false);
    edNetworkWindowHours = new QSpinBox;
    edNetworkWindowHours->setObjectName(QStringLiteral("edNetworkWindowHours"));
    // From 1 hour up to 31 days of hours, which is 744.
    edNetworkWindowHours->setRange(1, 24 * 31);
    // Starts from the state last given to Show, or the default state if Show has not yet run.
    edNetworkWindowHours->setValue(FState.WindowHours);

    group->AddItem(cbNetwork);
    group->AddItem(cbNetworkDensity);
    group->AddItem(btnNetworkStations);
    group->AddSeparator();
    group->AddItem(btnNetworkBands);
    group->AddItem(cbNetworkTimeOfDay);
    group->AddItem(hours);
    group->AddSeparator();
    group->AddItem(cbNetworkWindow);
    group->AddItem(slNetworkTime);
    group->AddCaptionedItem(Tr(Texts::WindowHours), edNetworkWindowHours);
    group->AddSeparator();
    group->AddItem(ActionButton(actNetworkPlay));
    group->AddItem(ActionButton(actNetworkExportPng));
    group->AddItem(ActionButton(actNetworkExportGeoJson));
    group->AddSeparator();
    group->AddItem(cbNetworkRasterLarge);
    // Texts are set after every widget exists, because with FGroup set SetTexts touches each of
    // them.
    SetTexts();

    // Connected only after setup, so setting the initial values above emits nothing.
    connect(cbNetwork, &QCheckBox::toggled, this, &TNetworkRibbon::ShownToggled);
    connect(cbNetworkDensity, &QCheckBox::toggled, this, &TNetworkRibbon::DensityToggled);
    // The check box and both time edits share one signal, so any change to the hour filter is read
    // again through TimeOfDay.
    connect(cbNetworkTimeOfDay, &QCheckBox::toggled, this, &TNetworkRibbon::TimeOfDayChanged);
    connect(edNetworkFrom, &QTimeEdit::timeChanged, this, &TNetworkRibbon::TimeOfDayChanged);
    connect(edNetworkTo, &QTimeEdit::timeChanged, this, &TNetworkRibbon::TimeOfDayChanged);
    connect(cbNetworkWindow, &QCheckBox::toggled, this, &TNetworkRibbon::WindowToggled);
    connect(slNetworkTime, &QSlider::valueChanged, this, &TNetworkRibbon::PositionMoved);
    connect(edNetworkWindowHours, &QSpinBox::valueChanged, this,
            &TNetworkRibbon::WindowHoursChanged);
}

void TNetworkRibbon::RetranslateUi() {
    SetTexts();
}

void TNetworkRibbon::SetTexts() {
    // The play text follows FState, so a language change keeps the pause text while playing.
    actNetworkPlay->setText(Tr(FState.Playing ? Texts::Pause : Texts::Play));
    actNetworkExportPng->setText(Tr(Texts::ExportPng));
    actNetworkExportPng->setToolTip(Tr(Texts::ExportPngTip));
    actNetworkExportGeoJson->setText(Tr(Texts::ExportGeoJson));
    actNetworkExportGeoJson->setToolTip(Tr(Texts::ExportGeoJsonTip));
    if (FGroup == nullptr)
        return;
    FGroup->SetCaption(Tr(Texts::Group));
    SetCaption(cbNetwork, Tr(Texts::Show));
    cbNetwork->setToolTip(Tr(Texts::ShowTip));
    SetCaption(cbNetworkDensity, Tr(Texts::Density));
    SetCaption(cbNetworkRasterLarge, Tr(Texts::RasterLarge));
    cbNetworkRasterLarge->setToolTip(Tr(Texts::RasterLargeTip));
    SetCaption(btnNetworkStations, Tr(Texts::Stations));
    SetCaption(btnNetworkBands, Tr(Texts::Bands));
    const QList<QAction*> bands = FBandMenu->actions();
    // Bounded by both the band count and the menu's action count.
    for (int band = 0; band < FrequencyBandCount && band < bands.size(); ++band)
        bands[band]->setText(Tr(Texts::BandNames[band]));
    SetCaption(cbNetworkTimeOfDay, Tr(Texts::TimeOfDay));
    SetCaption(cbNetworkWindow, Tr(Texts::Window));
    slNetworkTime->setToolTip(Tr(Texts::WindowEnd));
    TRibbonGroup::SetItemCaption(*edNetworkWindowHours, Tr(Texts::WindowHours));
}

void TNetworkRibbon::Show(const TState& state) {
    // Stored first, so SetTexts and a later AddTo use this state.
    FState = state;
    actNetworkPlay->setEnabled(state.Loaded);
    {
        // Blocked so setting the check does not emit PlayToggled back to the view.
        const QSignalBlocker block(actNetworkPlay);
        actNetworkPlay->setChecked(state.Playing);
        actNetworkPlay->setText(Tr(state.Playing ? Texts::Pause : Texts::Play));
    }
    actNetworkExportPng->setEnabled(state.Loaded);
    actNetworkExportGeoJson->setEnabled(state.Loaded);
    // Before AddTo only the actions exist, but the state is still kept for later.
    if (!slNetworkTime)
        return;
    const QSignalBlocker blockSlider(slNetworkTime);
    // The range is set before the value, so a position is clamped by the new range and not the old
    // one: a range of 1440 with position 600 puts the thumb at 600.
    slNetworkTime->setRange(0, state.RangeMinutes);
    slNetworkTime->setValue(state.PositionMinutes);
    slNetworkTime->setEnabled(state.Loaded);
    const QSignalBlocker blockWindow(cbNetworkWindow);
    cbNetworkWindow->setChecked(state.WindowOn);
    const QSignalBlocker blockHours(edNetworkWindowHours);
    edNetworkWindowHours->setValue(state.WindowHours);
    const QSignalBlocker blockDensity(cbNetworkDensity);
    cbNetworkDensity->setChecked(state.Density);
}

void TNetworkRibbon::SetStations(const QStringList& names, const std::vector<bool>& shown) {
    if (!FStationMenu)
        return;
    // Clearing deletes the old station actions, which the menu made, along with their connections.
    FStationMenu->clear();
    for (int i = 0; i < names.size(); ++i) {
        QAction* action = FStationMenu->addAction(names[i]);
        action->setCheckable(true);
        // A station with no entry in shown counts as shown: five names with three flags leave the
        // last two checked.
        action->setChecked(size_t(i) >= shown.size() || shown[size_t(i)]);
        // The index sent is the station's position in names.
        connect(action, &QAction::toggled, this,
                [this, i](bool on) { emit StationToggled(i, on); });
    }
}

std::optional<TLayerFilter::TTimeOfDay> TNetworkRibbon::TimeOfDay() const {
    // Empty when AddTo has not run or the filter is off.
    if (!cbNetworkTimeOfDay || !cbNetworkTimeOfDay->isChecked())
        return std::nullopt;
    // Seconds since midnight, with 59 added to the end so the end minute counts whole: 08:00 to
    // 17:30 gives 28800 to 63059.
    return TLayerFilter::TTimeOfDay{edNetworkFrom->time().msecsSinceStartOfDay() / 1000,
                                    edNetworkTo->time().msecsSinceStartOfDay() / 1000 + 59};
}
