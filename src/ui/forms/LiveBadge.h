// The badges of a grid whose rows marked as arrived (TLiveMarks) are out of sight: one
// at the top right of the visible part for those above it ("btnNewRowsAbove"), one at
// the bottom right for those below ("btnNewRowsBelow"), each with their number. A click
// scrolls to the nearest of them (opening its groups). A row inside a collapsed group
// counts where the group row stands; a row the find filter hides counts nowhere. The
// badges follow scrolling, resizing, grouping and the marks as they come and go, and are
// hidden while nothing is out of sight; their texts follow the language.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QToolButton;
class TGridView;
class TLiveMarks;

class TLiveBadge : public QObject {
    Q_OBJECT

public:
    TLiveBadge(TGridView& view, const TLiveMarks& marks, QObject* parent = nullptr);
    ~TLiveBadge() override;

    // Marked rows out of sight now, above and below the visible part.
    int Above() const noexcept { return FAbove; }
    int Below() const noexcept { return FBelow; }
    QToolButton& AboveButton() const;
    QToolButton& BelowButton() const;

    // Counts again at once (it also does so by itself, after the events above).
    void Update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetToolTips();
    void ScrollToNearest(bool above);
    void Place();

    TGridView& FView;
    const TLiveMarks& FMarks;
    QPointer<QToolButton> FAboveButton;
    QPointer<QToolButton> FBelowButton;
    QTimer FLater; // one count after a run of events
    int FAbove = 0;
    int FBelow = 0;
};
