// What one of the main window's properties stores keeps between runs, and how each value
// is written and read back: check boxes as "True" or "False" in double quotes, dates as
// date-time text, panel heights as decimal pixels, numbers as decimal text with a point. A value
// read back is set without running the component's change handler; a value the window cannot use is
// left out. Panels that the splitters size come back at their stored height; panels that fill the
// rest of their parent are written, but the layout decides them.
#pragma once

#include <QHash>

class QCheckBox;
class QDoubleSpinBox;
class QWidget;
class TNullableDateEdit;
class TPropertiesStore;

class TMainWindowState {
public:
    static constexpr int MaxPanelHeight = 20000; // pixels; anything taller is no real layout

    explicit TMainWindowState(TPropertiesStore& store) : FStore(store) {}

    enum TAccess {
        ReadWrite,
        ReadOnly, // read back, never written: a value an earlier version kept in this file
    };
    void AddCheckBox(QCheckBox* box, TAccess AAccess = ReadWrite);
    void AddDateEdit(TNullableDateEdit* edit);
    // A value outside the box's range is left out.
    void AddNumberEdit(QDoubleSpinBox* box);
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
