/*
 * Runs the main window's command browsing over the session's queries: Refresh and QueryCommands
 * reopen qCommands with date parameters read from the window's date edits, and
 * FocusedCommandChanged reopens the detail queries for the focused command. Each reload closes its
 * query, sets the parameters, then opens it again, inside a TWait that brackets the server call
 * with the window's BeginWait and EndWait callbacks. Failures thrown as Exception become a message
 * box, so the window keeps working. Cell colouring reads the LodvarCount field of the row being
 * drawn.
 */
#include "ui/forms/CommandBrowser.h"

#include "data/uDMFields.h"
#include "data/uDMQueries.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "ui/grid/GridView.h"
#include "ui/ribbon/RibbonEdits.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

// Background of a command row that has bearings.
const QColor Green(0, 128, 0);

// The dates of the edit for a query parameter; an empty edit has none to give.
QDateTime DateTimeOf(const TNullableDateEdit& edit, const QString& caption) {
    const QVariant value = edit.EditValue();
    if (!value.isValid())
        throw EConvertError(
            QCoreApplication::translate("TCommandBrowser", "\"%1\" is empty: enter a date")
                .arg(caption));
    return value.toDateTime();
}

} // namespace

// A wait for the server, shown from construction to destruction.
class TCommandBrowser::TWait {
public:
    // Either callback may be empty; it is then skipped. The wait holds a reference to the
    // browser's controls, so it must not outlive the browser.
    TWait(const TControls& controls, const QString& text) : FControls(controls) {
        if (FControls.BeginWait)
            FControls.BeginWait(text);
    }
    // The destructor ends the wait when an exception unwinds through the try block, so BeginWait
    // and EndWait stay paired.
    ~TWait() {
        if (FControls.EndWait)
            FControls.EndWait();
    }
    TWait(const TWait&) = delete;
    TWait& operator=(const TWait&) = delete;

private:
    const TControls& FControls;
};

TCommandBrowser::TCommandBrowser(TDMQueries& queries, TControls controls)
    : dm(queries), FControls(std::move(controls)) {}

// The begin date is read first, so an empty begin date is reported even when the end date is empty
// too.
void TCommandBrowser::SetDateParams() {
    TDbQuery& q = *dm.qCommands;
    q.ParamByName(DMParams::DateBegin)
        .AsDateTime(DateTimeOf(FControls.DateBegin,
                               QCoreApplication::translate("TfrmMain", "Початкова дата")));
    q.ParamByName(DMParams::DateEnd)
        .AsDateTime(
            DateTimeOf(FControls.DateEnd, QCoreApplication::translate("TfrmMain", "Кінцева дата")));
}

// All four queries and three grids are silenced before the reload and released after it, even
// after a failure, since the catch swallows Exception. When the page is hidden nothing is
// reloaded, but the bracket still runs. The query mode parameter keeps whatever was last set.
void TCommandBrowser::Refresh() {
    TDbQuery* const queries[] = {dm.qCommands, dm.qIntersections, dm.qLodvars,
                                 dm.qLodvarsByCommand};
    TGridView* const views[] = {&FControls.Commands, &FControls.Intersections, &FControls.Lodvars};
    // The grids and the detail query hear of the reload once, when it is done.
    for (TDbQuery* q : queries)
        q->DisableControls();
    for (TGridView* view : views)
        view->BeginUpdate();
    try {
        if (FControls.PageShown()) {
            const TWait wait(FControls, tr("Оновлення команд…"));
            // The query is closed before its parameters change, and is reopened with the new ones.
            dm.qCommands->Close();
            SetDateParams();
            dm.qCommands->Open();
        }
    } catch (const Exception& e) {
        ShowMessage(
            QCoreApplication::translate("TCommandBrowser", "Error while fetching \"commands\":\r") +
            e.Message());
    }
    for (TDbQuery* q : queries)
        q->EnableControls();
    for (TGridView* view : views)
        view->EndUpdate();
}

// Unlike Refresh, this does not check PageShown. The mode parameter stays set on qCommands, so
// later Refresh calls reuse it.
void TCommandBrowser::QueryCommands(int mode) {
    try {
        const TWait wait(FControls, tr("Оновлення команд…"));
        dm.qCommands->Close();
        SetDateParams();
        dm.qCommands->ParamByName(DMParams::CommandsQueryMode).AsInteger(mode);
        dm.qCommands->Open();
    } catch (const Exception& e) {
        ShowMessage(
            QCoreApplication::translate("TCommandBrowser", "Error while fetching Commands:\r") +
            e.Message());
    }
}

void TCommandBrowser::FocusedCommandChanged() {
    // Closed first, so the previous command's intersections do not stay shown when the new command
    // has none or nothing is loaded.
    dm.qIntersections->Close();
    const TDbQuery& q = *dm.qCommands;
    // A failed reload leaves the commands closed: then there is no command to load for.
    if (!q.Active() || q.RecNo() < 0)
        return;
    // Only a command with a positive bearing count loads details: intersections first, then
    // bearings.
    if (DMFields::Commands::LodvarCount.Read(q) > 0) {
        const int id = DMFields::Commands::Id.Read(q);
        LoadCommandIntersections(id);
        LoadCommandLodvars(id);
    }
}

// Does nothing while the grid page is hidden; a failure shows the caller's label followed by the
// error's message.
void TCommandBrowser::LoadCommandDetail(TDbQuery& query, int commandId, const QString& failure,
                                        const QString& waitText) {
    try {
        if (FControls.PageShown()) {
            const TWait wait(FControls, waitText);
            query.Close();
            query.ParamByName(DMParams::CommandId).AsInteger(commandId);
            query.Open();
        }
    } catch (const Exception& e) {
        ShowMessage(failure + e.Message());
    }
}

void TCommandBrowser::LoadCommandLodvars(int commandId) {
    LoadCommandDetail(*dm.qLodvarsByCommand, commandId, tr("Error while fetching Lodvars:\r"),
                      tr("Завантаження пеленгів…"));
}

void TCommandBrowser::LoadCommandIntersections(int commandId) {
    LoadCommandDetail(*dm.qIntersections, commandId,
                      tr("Error while fetching \"intersections\":\r"), tr("Завантаження засічок…"));
}

// A NULL count leaves the default colour. The selection check runs last, so the highlight
// overrides green.
void TCommandBrowser::ColourCommandCell(TGridCellDraw& cell, const QPalette& palette) const {
    const QVariant count = cell.Row.Value(DMFields::Commands::LodvarCount.FieldName());
    if (count.isValid() && count.toLongLong() > 0)
        cell.BrushColor = Green;
    if (cell.Selected) {
        cell.BrushColor = palette.color(QPalette::Highlight);
        cell.FontColor = QColor(255, 255, 255);
    }
}
