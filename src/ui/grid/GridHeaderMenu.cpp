/*
 * Builds the context menu for a header column. It counts the visible columns first so that no
 * action can hide the last one. Every action passes the view as its context object, so Qt
 * disconnects the actions if the view is destroyed. Each action calls back into TGridView to sort,
 * group, ungroup or change visibility. The caller gets the menu, which belongs to parent.
 */
#include "ui/grid/GridHeaderMenu.h"

#include "ui/grid/GridFindModel.h"
#include "ui/grid/GridView.h"

#include <QCoreApplication>
#include <QMenu>

QMenu* CreateGridHeaderMenu(TGridView& view, int column, QWidget* parent) {
    TGridView* const v = &view;
    const TGridColumnsModel& columns = view.Columns();
    auto* menu = new QMenu(parent);
    // Clicks outside any column (-1 or out of range) get only the grouping reset and the column
    // list.
    const bool hasColumn = column >= 0 && column < columns.columnCount();
    int shown = 0;
    for (int c = 0; c < columns.columnCount(); ++c)
        shown += columns.ColumnVisible(c) ? 1 : 0;
    if (hasColumn) {
        menu->addAction(QCoreApplication::translate("TGridHeaderMenu", "Сортувати за зростанням"),
                        v, [v, column] { v->SortBy(column, Qt::AscendingOrder); });
        menu->addAction(QCoreApplication::translate("TGridHeaderMenu", "Сортувати за спаданням"), v,
                        [v, column] { v->SortBy(column, Qt::DescendingOrder); });
        menu->addAction(QCoreApplication::translate("TGridHeaderMenu", "Скасувати сортування"), v,
                        [v] { v->SortBy(-1, Qt::AscendingOrder); })
            ->setEnabled(view.FindModel().sortColumn() >= 0);
        menu->addSeparator();
        // The group action toggles: ungroup if the column is already grouped, group by it if not.
        if (view.GroupColumns().contains(column))
            menu->addAction(
                QCoreApplication::translate("TGridHeaderMenu", "Розгрупувати за цим стовпцем"), v,
                [v, column] { v->Ungroup(column); });
        else
            menu->addAction(
                QCoreApplication::translate("TGridHeaderMenu", "Групувати за цим стовпцем"), v,
                [v, column] { v->GroupBy(column); });
    }
    if (!view.GroupColumns().isEmpty())
        menu->addAction(QCoreApplication::translate("TGridHeaderMenu", "Скасувати групування"), v,
                        [v] { v->ClearGrouping(); });
    menu->addSeparator();
    if (hasColumn)
        menu->addAction(QCoreApplication::translate("TGridHeaderMenu", "Приховати цей стовпець"), v,
                        [v, column] { v->SetColumnVisible(column, false); })
            ->setEnabled(columns.ColumnVisible(column) && shown > 1);
    QMenu* list = menu->addMenu(QCoreApplication::translate("TGridHeaderMenu", "Стовпці"));
    for (int c = 0; c < columns.columnCount(); ++c) {
        const TGridColumn& def = columns.Column(c);
        QAction* action = list->addAction(def.Caption.isEmpty() ? def.FieldName : def.Caption);
        action->setCheckable(true);
        action->setChecked(def.Visible);
        // A hidden column can always be shown again. A visible one can be unchecked only while
        // more than one is shown. Example: with a single visible column, its entry is disabled.
        action->setEnabled(!def.Visible || shown > 1);
        QObject::connect(action, &QAction::toggled, v,
                         [v, c](bool on) { v->SetColumnVisible(c, on); });
    }
    return menu;
}
