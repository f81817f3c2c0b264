/*
 * Builds the grid widget from its view, the group-by box, a find panel and a strip of selection
 * marks, and lays them out top to bottom. Text typed in the find panel goes straight to
 * TGridView::SetFindText. Hiding the panel clears that text, which sends empty text to the view.
 * TSelectionMarks repaints whenever the view's selection or the scroll bar's range changes. The
 * strip and the find panel both start hidden, and the panel opens only after
 * SetFindPanelEnabled(true).
 */
#include "ui/grid/Grid.h"

#include "ui/grid/GroupByBox.h"
#include "ui/grid/GroupingModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>

namespace {

constexpr int MarksWidth = 6; // pixels

} // namespace

// A narrow strip beside the scroll bar with a mark at the height of each selected row,
// scaled to the whole list, so that a selection far off screen can be seen.
class TSelectionMarks : public QWidget {
public:
    explicit TSelectionMarks(TGridView& view, QWidget* parent) : QWidget(parent), FView(view) {
        setFixedWidth(MarksWidth);
        connect(&view, &TGridView::SelectionChanged, this, qOverload<>(&QWidget::update));
        connect(view.verticalScrollBar(), &QScrollBar::rangeChanged, this,
                qOverload<>(&QWidget::update));
    }

    // One rectangle per selected row, at its height in the whole list scaled to the strip.
    QList<QRect> Marks() const {
        QList<QRect> marks;
        const QScrollBar& bar = *FView.verticalScrollBar();
        // The scroll bar's maximum plus the viewport height stands for the height of the whole
        // list in scroll units. An empty list gives no marks.
        const int content = bar.maximum() + FView.viewport()->height();
        if (content <= 0)
            return marks;
        const QModelIndexList rows = FView.selectionModel()->selectedRows();
        for (const QModelIndex& index : rows) {
            // Hidden columns have no place on screen; the row's shown part does.
            const QRect rect = FView.visualRect(index.siblingAtColumn(FView.FirstVisibleColumn()));
            if (rect.isEmpty())
                continue;
            // Adding the scroll offset turns the row's viewport position into a position in the
            // whole list, which is then scaled to the strip. Example: maximum 900, viewport 100
            // (content 1000), strip 200 high, value 400, row top 50 gives y = 450*200/1000 = 90.
            const int y = (rect.top() + bar.value()) * height() / content;
            // Each mark is at least 2 pixels high, so a thin row in a long list still shows.
            // Example: a 20-pixel row with content 1000 and a 200-pixel strip gives max(2, 4) = 4.
            marks << QRect(0, y, width(), std::max(2, rect.height() * height() / content));
        }
        return marks;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (const QRect& mark : Marks())
            painter.fillRect(mark, palette().color(QPalette::Highlight));
    }

private:
    TGridView& FView;
};

TGrid::TGrid(const QString& name, const QString& viewName, std::vector<TGridColumn> columns,
             QWidget* parent)
    : QWidget(parent), FView(new TGridView(std::move(columns), this)),
      FGroupByBox(new TGroupByBox(*FView, this)), FFindPanel(new QWidget(this)),
      FFindEdit(new QLineEdit(FFindPanel)), FFindClose(new QToolButton(FFindPanel)),
      FFindClear(new QPushButton(FFindPanel)), FMarks(new TSelectionMarks(*FView, this)) {
    setObjectName(name);
    FView->setObjectName(viewName);
    // The child object names come from the view's name, so each grid's parts can be told apart by
    // name.
    FGroupByBox->setObjectName(viewName + QStringLiteral("GroupByBox"));
    FFindPanel->setObjectName(viewName + QStringLiteral("FindPanel"));
    FFindEdit->setObjectName(viewName + QStringLiteral("FindEdit"));

    auto* find = new QHBoxLayout(FFindPanel);
    find->setContentsMargins(2, 2, 2, 2);
    FFindClose->setText(QStringLiteral("✕"));
    FFindClose->setAutoRaise(true);
    FFindEdit->setClearButtonEnabled(true);
    // Sets the tooltip, placeholder and button texts before the widgets go into the layout. The
    // same call runs again on a language change.
    RetranslateUi();
    find->addWidget(FFindClose);
    find->addWidget(FFindEdit, 1);
    find->addWidget(FFindClear);
    FFindPanel->hide();
    connect(FFindClose, &QToolButton::clicked, this, &TGrid::HideFindPanel);
    connect(FFindClear, &QPushButton::clicked, FFindEdit, &QLineEdit::clear);
    connect(FFindEdit, &QLineEdit::textChanged, FView, &TGridView::SetFindText);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), FFindEdit);
    // The Esc shortcut works only while the find edit has focus, so Esc elsewhere in the grid is
    // left to other handlers.
    escape->setContext(Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this, &TGrid::HideFindPanel);
    auto* ctrlF = new QShortcut(QKeySequence::Find, this);
    // Ctrl+F works while focus is anywhere inside the grid. ShowFindPanel still ignores it unless
    // the panel is enabled.
    ctrlF->setContext(Qt::WidgetWithChildrenShortcut);
    connect(ctrlF, &QShortcut::activated, this, &TGrid::ShowFindPanel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FFindPanel);
    layout->addWidget(FGroupByBox);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(FView, 1);
    body->addWidget(FMarks);
    layout->addLayout(body, 1);
    // The marks strip starts hidden and is shown only through SetSelectionMarks.
    FMarks->hide();
}

void TGrid::RetranslateUi() {
    FFindClose->setToolTip(tr("Закрити панель пошуку (Esc)"));
    FFindEdit->setPlaceholderText(tr("Введіть текст для пошуку..."));
    FFindClear->setText(tr("Очистити"));
}

void TGrid::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A language change reapplies the tr() texts to the find panel.
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

void TGrid::SetFindPanelEnabled(bool enabled) {
    FFindEnabled = enabled;
    // Disabling the panel also closes it and clears its text, so no filter stays in force.
    if (!enabled)
        HideFindPanel();
}

bool TGrid::FindPanelShown() const {
    // isHidden reports the panel's own state, even while the grid itself is not on screen.
    return !FFindPanel->isHidden();
}

void TGrid::ShowFindPanel() {
    if (!FFindEnabled)
        return;
    FFindPanel->show();
    FFindEdit->setFocus();
    FFindEdit->selectAll();
}

void TGrid::HideFindPanel() {
    // The edit is cleared before the panel hides. Its textChanged signal passes empty text to the
    // view, so the rows are no longer filtered.
    FFindEdit->clear();
    FFindPanel->hide();
    // Focus goes back to the rows only while the grid is visible.
    if (isVisible())
        FView->setFocus();
}

void TGrid::SetSelectionMarks(bool shown) {
    FMarks->setVisible(shown);
}

QList<QRect> TGrid::SelectionMarks() const {
    // While the strip is hidden the marks are not computed, and the result is empty.
    return FMarks->isHidden() ? QList<QRect>() : FMarks->Marks();
}
