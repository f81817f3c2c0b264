// The main window's browsing of commands, as the window's handlers run it: the refresh of
// the commands of the date range, the query mode, the loads of the focused command's
// bearings and intersections, and the colouring of the commands that have bearings. Each
// operation shows its failure in a message box with its own label before the error's
// message, and the window goes on working. While an operation waits for the server the
// window says what for (e.g. "Оновлення команд…"). Needs no display.
#pragma once

#include <QCoreApplication>
#include <QPalette>
#include <functional>

class QString;
class TDMQueries;
class TDbQuery;
class TGridView;
class TNullableDateEdit;
struct TGridCellDraw;

class TCommandBrowser {
    Q_DECLARE_TR_FUNCTIONS(TCommandBrowser)

public:
    // What the browsing reads and brackets of the window.
    struct TControls {
        const TNullableDateEdit& DateBegin;
        const TNullableDateEdit& DateEnd;
        TGridView& Commands;
        TGridView& Lodvars;
        TGridView& Intersections;
        // Whether the page of the three grids is the active one.
        std::function<bool()> PageShown;
        // Shows what the window waits for, before the wait blocks it; pairs nest.
        std::function<void(const QString& text)> BeginWait;
        std::function<void()> EndWait;
    };

    TCommandBrowser(TDMQueries& queries, TControls controls);

    // The commands of the date range with the query mode chosen last (none: NULL), the
    // grids and the detail queries told once, when the reload is done.
    void Refresh();
    // The commands of the date range with this mode (1, 2 or 3), from now on.
    void QueryCommands(int mode);
    // Closes the intersections; loads the focused command's intersections, then its
    // bearings, when it has any.
    void FocusedCommandChanged();
    void LoadCommandLodvars(int commandId);
    void LoadCommandIntersections(int commandId);
    // Green for a command with bearings; the selected row in the highlight colour of the
    // palette with white text.
    void ColourCommandCell(TGridCellDraw& cell, const QPalette& palette) const;

private:
    class TWait;

    void SetDateParams();
    // Re-runs a query of the focused command's details; failure: the label, then the error.
    void LoadCommandDetail(TDbQuery& query, int commandId, const QString& failure,
                           const QString& waitText);

    TDMQueries& dm;
    TControls FControls;
};
