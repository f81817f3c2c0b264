// Checks of a ribbon laid out at some width: what is squeezed, and scrolling a tab's groups
// from end to end with its arrows.
#pragma once

#include "ui/ribbon/Ribbon.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QStringList>
#include <QToolButton>
#include <algorithm>
#include <string>

namespace RibbonLayout {

// The groups of the ribbon's current tab, left to right.
inline QList<TRibbonGroup*> Groups(const TRibbon& ribbon) {
    QList<TRibbonGroup*> groups = ribbon.currentWidget()->findChildren<TRibbonGroup*>();
    std::sort(groups.begin(), groups.end(),
              [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    return groups;
}

// Every group narrower than its size hint, and every caption, button and edit whose text is
// cut off, one line each; empty when all is whole.
inline std::string Squeezed(const TRibbon& ribbon) {
    QStringList squeezed;
    for (const TRibbonGroup* group : Groups(ribbon)) {
        if (group->width() < group->sizeHint().width())
            squeezed << QStringLiteral("group %1: %2 < %3")
                            .arg(group->Caption())
                            .arg(group->width())
                            .arg(group->sizeHint().width());
        for (const QWidget* item : group->findChildren<QWidget*>()) {
            QString text;
            if (const auto* label = qobject_cast<const QLabel*>(item))
                text = label->text();
            else if (const auto* button = qobject_cast<const QAbstractButton*>(item))
                text = button->text();
            else if (const auto* edit = qobject_cast<const QAbstractSpinBox*>(item))
                text = edit->text();
            else
                continue;
            const bool cut = item->width() < item->sizeHint().width() ||
                             item->fontMetrics().horizontalAdvance(text) > item->width();
            if (item->isVisible() && cut)
                squeezed << QStringLiteral("%1 \"%2\" in %3: %4 < %5")
                                .arg(QString::fromLatin1(item->metaObject()->className()), text,
                                     group->Caption())
                                .arg(item->width())
                                .arg(item->sizeHint().width());
        }
    }
    return squeezed.join(QLatin1Char('\n')).toStdString();
}

inline QToolButton* Arrow(const TRibbon& ribbon, const char* name) {
    return ribbon.currentWidget()->findChild<QToolButton*>(QString::fromLatin1(name));
}

// Whether the group is wholly inside the visible part of its tab.
inline bool InView(const TRibbonGroup& group) {
    const QWidget* viewport = group.parentWidget()->parentWidget();
    return viewport->rect().contains(QRect(group.mapTo(viewport, QPoint(0, 0)), group.size()));
}

// Clicks the arrow until it can go no further; returns the clicks, or -1 if it never stops.
inline int ClickToTheEnd(QToolButton& arrow) {
    for (int clicks = 0; clicks < 1000; ++clicks) {
        if (!arrow.isEnabled())
            return clicks;
        arrow.click();
    }
    return -1;
}

} // namespace RibbonLayout
