/*
 * Registers main-window components with the properties store, each as a pair of functions: one
 * turns the component's current value into stored text, the other checks stored text and puts it
 * back only if usable, with the component's signals blocked, returning whether it was taken. Sized
 * panels share a height table: reading back fills it, PanelHeight serves it, and until WindowShown
 * it is also what gets written. Rest panels are only checked when read back; their stored height
 * is never applied.
 */
#include "ui/forms/MainWindowState.h"

#include "ui/forms/uPropertiesStore.h"
#include "ui/ribbon/RibbonEdits.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QSignalBlocker>

namespace {

const QString EditValue = QStringLiteral("EditValue");
const QString Height = QStringLiteral("Height");
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A plausible panel height of the file, pixels.
bool HeightOf(const QString& text, int& out) {
    // The trimmed text must parse as an integer within 0..MaxPanelHeight, and out is written only
    // then: " 350 " sets 350, while "-5" or "25000" leaves out as it was.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0 || value > TMainWindowState::MaxPanelHeight)
        return false;
    out = value;
    return true;
}

} // namespace

void TMainWindowState::AddCheckBox(QCheckBox* box, TAccess AAccess) {
    FStore.Add(
        box, EditValue,
        [box, AAccess] {
            if (AAccess == ReadOnly)
                return QString();
            return box->isChecked() ? QStringLiteral("\"True\"") : QStringLiteral("\"False\"");
        },
        [box](const QString& text) {
            // Any text other than True or False, in any letter case, is refused and the box keeps
            // its state.
            const bool on = text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            if (!on && text.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0)
                return false;
            const QSignalBlocker quiet(box);
            box->setChecked(on);
            return true;
        });
}

void TMainWindowState::AddDateEdit(TNullableDateEdit* edit) {
    FStore.Add(
        edit, EditValue,
        [edit] {
            const QVariant value = edit->EditValue();
            return value.isValid() ? value.toDateTime().toString(DateTimeFormat) : QString();
        },
        [edit](const QString& text) {
            QDateTime value = QDateTime::fromString(text.trimmed(), DateTimeFormat);
            // Falls back to ISO 8601 text when the written format does not parse.
            if (!value.isValid())
                value = QDateTime::fromString(text.trimmed(), Qt::ISODate);
            if (!value.isValid())
                return false;
            const QSignalBlocker quiet(edit);
            edit->SetEditValue(value);
            // Counts as taken only if the edit holds a value after the set.
            return !edit->IsEmpty();
        });
}

void TMainWindowState::AddNumberEdit(QDoubleSpinBox* box) {
    FStore.Add(
        box, QStringLiteral("Value"),
        [box] { return QString::number(box->value(), 'f', box->decimals()); },
        [box](const QString& text) {
            bool ok = false;
            const double value = text.trimmed().toDouble(&ok);
            // The negated range test also refuses NaN, which compares false with both bounds.
            if (!ok || !(value >= box->minimum() && value <= box->maximum()))
                return false;
            const QSignalBlocker quiet(box);
            box->setValue(value);
            return true;
        });
}

void TMainWindowState::AddSizedPanel(QWidget* panel, int designedHeight) {
    FHeights.insert(panel, designedHeight);
    FStore.Add(
        panel, Height,
        [this, panel] { return QString::number(FShown ? panel->height() : FHeights.value(panel)); },
        [this, panel](const QString& text) { return HeightOf(text, FHeights[panel]); });
}

void TMainWindowState::AddRestPanel(QWidget* panel) {
    FStore.Add(
        panel, Height,
        [this, panel] { return FShown ? QString::number(panel->height()) : QString(); },
        [](const QString& text) {
            // The text is checked but its value is thrown away, because the layout sizes these
            // panels.
            int ignored = 0;
            return HeightOf(text, ignored);
        });
}
