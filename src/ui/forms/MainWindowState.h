// What the main window's properties store (cxPropertiesStore1) keeps between runs, and how
// each value is written and read back: check boxes as "True" or "False" in double quotes,
// dates as date-time text, panel heights as decimal pixels. A value read back is set
// without running the component's change handler; a value the window cannot use is left
// out. Panels that the splitters size come back at their stored height; panels that fill
// the rest of their parent are written, but the layout decides them.
#pragma once

#include <QHash>

class QCheckBox;
class QWidget;
class TNullableDateEdit;
class TPropertiesStore;

class TMainWindowState {
public:
    static constexpr int MaxPanelHeight = 20000; // pixels; anything taller is no real layout

    explicit TMainWindowState(TPropertiesStore& store) : FStore(store) {}

    // AOnlyWhenChecked: written only while checked, so a state file written without the
    // component reads the same (an addition's toggle).
    void AddCheckBox(QCheckBox* box, bool AOnlyWhenChecked = false);
    void AddDateEdit(TNullableDateEdit* edit);
    // A panel that a splitter sizes: until the window is shown its height is the designed
    // one, or the one read back.
    void AddSizedPanel(QWidget* panel, int designedHeight);
    void AddRestPanel(QWidget* panel);

    // The height a sized panel is to get: read back, else designed (pixels).
    int PanelHeight(const QWidget* panel) const { return FHeights.value(panel); }
    // From now on the panels' own heights are written.
    void WindowShown() noexcept { FShown = true; }

private:
    TPropertiesStore& FStore;
    QHash<const QWidget*, int> FHeights;
    bool FShown = false;
};
