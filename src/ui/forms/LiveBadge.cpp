/*
 * Counts the rows of one grid that TLiveMarks marks as arrived and that lie above or below the
 * visible part, and shows a floating button for each side with its count. The marks, the vertical
 * scroll bar, expanding, collapsing, a grouping reset and viewport resizes all restart one
 * zero-interval single-shot timer, so a burst of them leads to a single Update on the next
 * event-loop pass. Update turns each arrived source row into a view index and sorts it by the
 * rectangle of its outermost collapsed group. It then sets the texts and visibility, and Place
 * pins the buttons to the viewport's right corners. The buttons are children of the viewport held
 * by QPointer, so Update and the language handler do nothing once either is gone.
 */
#include "ui/forms/LiveBadge.h"

#include "ui/forms/GridViewState.h"
#include "ui/forms/LiveMarks.h"
#include "ui/grid/GridView.h"
#include "ui/grid/GroupingModel.h"

#include <QEvent>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

namespace {

constexpr int Margin = 4; // pixels from the viewport's edges

// The button's parent is the viewport, so it is drawn over the rows in viewport coordinates.
// NoFocus keeps a click from taking the keyboard focus from the grid. The button starts hidden
// until Update finds rows out of sight.
QToolButton* MakeButton(QWidget* viewport, const char* name) {
    auto* button = new QToolButton(viewport);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    button->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgb(255, 236, 140); color: black; border: 1px solid "
        "rgb(200, 150, 0); border-radius: 8px; padding: 1px 8px; font-weight: bold; }"));
    button->hide();
    return button;
}

// Where a row stands for the eye: itself, or the outermost collapsed group around it.
QModelIndex ShownIndex(const TGridView& view, const QModelIndex& index) {
    // Each collapsed ancestor met on the way up replaces shown, so the last one kept is the
    // outermost. Example: row R in group B inside group A, both collapsed: shown goes R, B, A.
    QModelIndex shown = index;
    for (QModelIndex group = index.parent(); group.isValid(); group = group.parent())
        if (!view.isExpanded(group))
            shown = group;
    return shown;
}

// The rectangle of the row where it stands for the eye, in viewport pixels.
QRect ShownRect(const TGridView& view, const QModelIndex& index) {
    return GridRowRect(view, ShownIndex(view, index));
}

// Where the row stands against the visible part: -1 above, 1 below, 0 in sight.
int Side(const TGridView& view, const QModelIndex& index) {
    // A row partly in view counts as in sight. Example: with a viewport 400 high, a rect with top
    // 400 gives 1, top 390 gives 0, and bottom -1 gives -1.
    const QRect rect = ShownRect(view, index);
    if (rect.bottom() < 0)
        return -1;
    return rect.top() >= view.viewport()->height() ? 1 : 0;
}

} // namespace

TLiveBadge::TLiveBadge(TGridView& view, const TLiveMarks& marks, QObject* parent)
    : QObject(parent), FView(view), FMarks(marks),
      FAboveButton(MakeButton(view.viewport(), "btnNewRowsAbove")),
      FBelowButton(MakeButton(view.viewport(), "btnNewRowsBelow")) {
    SetToolTips();
    // A zero-interval single-shot timer restarted while it is pending still fires only once.
    FLater.setSingleShot(true);
    FLater.setInterval(0);
    connect(&FLater, &QTimer::timeout, this, &TLiveBadge::Update);
    const auto later = [this] { FLater.start(); };
    connect(&marks, &TLiveMarks::MarksChanged, this, later);
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, later);
    connect(view.verticalScrollBar(), &QScrollBar::rangeChanged, this, later);
    connect(&view, &QTreeView::expanded, this, later);
    connect(&view, &QTreeView::collapsed, this, later);
    connect(&view.Grouping(), &QAbstractItemModel::modelReset, this, later);
    connect(FAboveButton, &QToolButton::clicked, this, [this] { ScrollToNearest(true); });
    connect(FBelowButton, &QToolButton::clicked, this, [this] { ScrollToNearest(false); });
    // The filter on the viewport catches resizes, which move the bottom corner, and language
    // changes.
    view.viewport()->installEventFilter(this);
}

TLiveBadge::~TLiveBadge() = default;

QToolButton& TLiveBadge::AboveButton() const {
    return *FAboveButton;
}

QToolButton& TLiveBadge::BelowButton() const {
    return *FBelowButton;
}

bool TLiveBadge::eventFilter(QObject* watched, QEvent* event) {
    // A resize is deferred like the other triggers; a language change retranslates and counts at
    // once.
    if (event->type() == QEvent::Resize)
        FLater.start();
    if (event->type() == QEvent::LanguageChange && FAboveButton && FBelowButton) {
        SetToolTips();
        Update();
    }
    return QObject::eventFilter(watched, event);
}

void TLiveBadge::SetToolTips() {
    FAboveButton->setToolTip(tr("Нові рядки вище видимої частини: перейти до них"));
    FBelowButton->setToolTip(tr("Нові рядки нижче видимої частини: перейти до них"));
}

void TLiveBadge::Update() {
    // Stopping here keeps a pending deferred run from repeating this count when Update is called
    // directly.
    FLater.stop();
    if (!FAboveButton || !FBelowButton)
        return;
    FAbove = 0;
    FBelow = 0;
    for (const int row : FMarks.ArrivedRows(FView)) {
        const QModelIndex index = FView.IndexOfSourceRow(row);
        // An invalid index means the view does not show that source row (for example, the find
        // filter hides it), so the row counts on neither side.
        const int side = index.isValid() ? Side(FView, index) : 0;
        FAbove += side < 0 ? 1 : 0;
        FBelow += side > 0 ? 1 : 0;
    }
    FAboveButton->setText(tr("▲ нові: %1").arg(FAbove));
    FBelowButton->setText(tr("▼ нові: %1").arg(FBelow));
    FAboveButton->setVisible(FAbove > 0);
    FBelowButton->setVisible(FBelow > 0);
    Place();
}

// Worked example: a viewport rect 300 wide (right 299) and a button 80 wide give x = 299 - 4 - 80
// = 215. The max with left and top keeps a button inside a viewport narrower or shorter than it.
void TLiveBadge::Place() {
    const QRect area = FView.viewport()->rect();
    for (QToolButton* button : {FAboveButton.data(), FBelowButton.data()}) {
        button->adjustSize();
        const int x = area.right() - Margin - button->width();
        const int y = button == FAboveButton ? area.top() + Margin
                                             : area.bottom() - Margin - button->height();
        button->move(std::max(area.left(), x), std::max(area.top(), y));
        // Raising keeps the button above the viewport's other children.
        button->raise();
    }
}

void TLiveBadge::ScrollToNearest(bool above) {
    // The nearest row above has the largest (least negative) top, and the nearest row below has
    // the smallest top. A row in a collapsed group is compared by its group row's rectangle.
    QModelIndex nearest;
    int nearestTop = 0;
    for (const int row : FMarks.ArrivedRows(FView)) {
        const QModelIndex index = FView.IndexOfSourceRow(row);
        if (!index.isValid() || Side(FView, index) != (above ? -1 : 1))
            continue;
        const int top = ShownRect(FView, index).top();
        if (!nearest.isValid() || (above ? top > nearestTop : top < nearestTop)) {
            nearest = index;
            nearestTop = top;
        }
    }
    if (nearest.isValid())
        FView.scrollTo(nearest.siblingAtColumn(GridShownColumn(FView)),
                       QAbstractItemView::EnsureVisible);
    // Counting at once shows the new position without waiting for the deferred run that the scroll
    // itself starts.
    Update();
}
