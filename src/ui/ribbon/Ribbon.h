// A ribbon-like tool strip: tabs of captioned groups. A group lays its items out in
// columns of up to three rows; a large button takes a whole column, with its icon above
// its caption; separators stand between columns. A group is never narrower than its size
// hint: when a window is narrower than a tab's groups, the tab scrolls sideways with an
// arrow at either end, as Office ribbons do, and the ribbon keeps its height. Built from
// plain Qt widgets. Spin boxes and combo boxes among the items take the wheel only while
// focused (WheelGuard.h), so a wheel turn over the ribbon scrolls it. Captions can be set
// again when the language changes.
#pragma once

#include <QFrame>
#include <QTabWidget>

class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;

class TRibbonGroup : public QFrame {
    Q_OBJECT

public:
    TRibbonGroup(const QString& caption, QWidget* parent = nullptr);

    const QString& Caption() const noexcept { return FCaption; }
    void SetCaption(const QString& caption);
    // A small item in the next free row of the current column.
    void AddItem(QWidget* item);
    // A caption left of an edit, as one small item; the caption is also the edit's hint.
    void AddCaptionedItem(const QString& caption, QWidget* edit);
    // Sets the caption (and hint) of an edit that AddCaptionedItem placed.
    static void SetItemCaption(QWidget& edit, const QString& caption);
    // A large button of the action, in a column of its own.
    QToolButton* AddLargeButton(QAction* action);
    void AddSeparator();

private:
    void NextColumn();

    QString FCaption;
    QLabel* FCaptionLabel;
    QGridLayout* FItems;
    int FColumn = 0;
    int FRow = 0;
};

class TRibbon : public QTabWidget {
    Q_OBJECT

public:
    static constexpr int DesignHeight = 126; // pixels

    explicit TRibbon(QWidget* parent = nullptr);

    // A new tab whose groups stand side by side; returns the row that holds them.
    QWidget* AddTab(const QString& caption);
    TRibbonGroup* AddGroup(QWidget* tab, const QString& caption);
};
