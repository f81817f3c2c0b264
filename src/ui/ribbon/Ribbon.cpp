#include "ui/ribbon/Ribbon.h"

#include "ui/ribbon/WheelGuard.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace {
constexpr int RowsPerColumn = 3;
constexpr int LargeIcon = 32;  // pixels
constexpr int ArrowWidth = 14; // pixels
constexpr int ArrowStep = 48;  // pixels scrolled per click, or per repeat while held
constexpr int WheelStep = 120; // one notch of a mouse wheel, in eighths of a degree

// The groups' row of a tab, scrolled sideways only: there is no scroll bar, so the
// ribbon's height never changes. A vertical wheel turn scrolls it too, as nothing else
// would take it.
class TRibbonStrip : public QScrollArea {
public:
    explicit TRibbonStrip(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        const QPoint delta = event->angleDelta();
        const int eighths = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar& bar = *horizontalScrollBar();
        bar.setValue(bar.value() - eighths * ArrowStep / WheelStep);
        event->accept();
    }
};

// A tab: the strip between two arrows, which show only while its groups do not fit.
// They stand beside the strip, not over it, so no item is ever hidden under one.
class TRibbonPage : public QWidget {
public:
    explicit TRibbonPage(QWidget* parent)
        : QWidget(parent), FStrip(new TRibbonStrip(this)), FRow(new QWidget),
          FLeft(Arrow(Qt::LeftArrow, "btnRibbonScrollLeft", -1)),
          FRight(Arrow(Qt::RightArrow, "btnRibbonScrollRight", 1)) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(FLeft);
        layout->addWidget(FStrip, 1);
        layout->addWidget(FRight);
        FStrip->setWidget(FRow);
        const QScrollBar* bar = FStrip->horizontalScrollBar();
        connect(bar, &QScrollBar::rangeChanged, this, [this] { UpdateArrows(); });
        connect(bar, &QScrollBar::valueChanged, this, [this] { UpdateArrows(); });
        UpdateArrows();
    }

    QWidget* Row() const noexcept { return FRow; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        UpdateArrows();
        // Once more when the window is done resizing: an arrow shown in the middle of a
        // window's resize (as a window manager delivers it, from wide to narrow) can be
        // left where the last pass put it, outside the tab.
        QTimer::singleShot(0, this, [this] { layout()->invalidate(); });
    }

private:
    QToolButton* Arrow(Qt::ArrowType type, const char* name, int direction) {
        auto* arrow = new QToolButton(this);
        arrow->setObjectName(QString::fromLatin1(name));
        arrow->setArrowType(type);
        arrow->setAutoRaise(true);
        arrow->setAutoRepeat(true);
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setFixedWidth(ArrowWidth);
        arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        connect(arrow, &QToolButton::clicked, this, [this, direction] {
            QScrollBar& bar = *FStrip->horizontalScrollBar();
            bar.setValue(bar.value() + direction * ArrowStep);
        });
        return arrow;
    }

    // Whether the groups fit is judged against the whole tab, arrows or not, so showing
    // or hiding them cannot flip the answer back.
    void UpdateArrows() {
        const bool overflow = FRow->minimumSizeHint().width() > width();
        const QScrollBar& bar = *FStrip->horizontalScrollBar();
        for (QToolButton* arrow : {FLeft, FRight})
            arrow->setVisible(overflow);
        FLeft->setEnabled(bar.value() > bar.minimum());
        FRight->setEnabled(bar.value() < bar.maximum());
    }

    TRibbonStrip* FStrip;
    QWidget* FRow;
    QToolButton* FLeft;
    QToolButton* FRight;
};
} // namespace

TRibbonGroup::TRibbonGroup(const QString& caption, QWidget* parent)
    : QFrame(parent), FCaption(caption), FCaptionLabel(new QLabel(caption, this)),
      FItems(new QGridLayout) {
    setFrameShape(QFrame::NoFrame);
    // Its size hint is the least that shows every item and caption whole.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 2);
    layout->setSpacing(2);
    FItems->setHorizontalSpacing(8);
    FItems->setVerticalSpacing(2);
    layout->addLayout(FItems, 1);
    FCaptionLabel->setAlignment(Qt::AlignCenter);
    FCaptionLabel->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(FCaptionLabel);
}

void TRibbonGroup::SetCaption(const QString& caption) {
    FCaption = caption;
    FCaptionLabel->setText(caption);
}

void TRibbonGroup::NextColumn() {
    if (FRow > 0) {
        ++FColumn;
        FRow = 0;
    }
}

void TRibbonGroup::AddItem(QWidget* item) {
    if (FRow == RowsPerColumn)
        NextColumn();
    FItems->addWidget(item, FRow++, FColumn, Qt::AlignLeft | Qt::AlignVCenter);
    TakeWheelOnlyWhenFocusedWithin(*item);
}

void TRibbonGroup::AddCaptionedItem(const QString& caption, QWidget* edit) {
    auto* item = new QWidget(this);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(item);
    label->setBuddy(edit);
    row->addWidget(label);
    row->addWidget(edit);
    edit->setParent(item);
    SetItemCaption(*edit, caption);
    AddItem(item);
}

void TRibbonGroup::SetItemCaption(QWidget& edit, const QString& caption) {
    edit.setToolTip(caption);
    for (QLabel* label : edit.parentWidget()->findChildren<QLabel*>())
        if (label->buddy() == &edit) {
            label->setText(caption);
            label->setToolTip(caption);
        }
}

QToolButton* TRibbonGroup::AddLargeButton(QAction* action) {
    NextColumn();
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(LargeIcon, LargeIcon));
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    FItems->addWidget(button, 0, FColumn, RowsPerColumn, 1);
    ++FColumn;
    return button;
}

void TRibbonGroup::AddSeparator() {
    NextColumn();
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    FItems->addWidget(line, 0, FColumn, RowsPerColumn, 1);
    ++FColumn;
}

TRibbon::TRibbon(QWidget* parent) : QTabWidget(parent) {
    setFixedHeight(DesignHeight);
    setDocumentMode(true);
}

QWidget* TRibbon::AddTab(const QString& caption) {
    auto* page = new TRibbonPage(this);
    auto* layout = new QHBoxLayout(page->Row());
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    addTab(page, caption);
    return page->Row();
}

TRibbonGroup* TRibbon::AddGroup(QWidget* tab, const QString& caption) {
    auto* layout = static_cast<QHBoxLayout*>(tab->layout());
    auto* group = new TRibbonGroup(caption, tab);
    // Groups stand left to right before the closing stretch, a line between two.
    int at = layout->count() - 1;
    if (at > 0) {
        auto* line = new QFrame(tab);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->insertWidget(at++, line);
    }
    layout->insertWidget(at, group);
    return group;
}
