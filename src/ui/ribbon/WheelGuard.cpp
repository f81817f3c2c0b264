/*
 * Installs on each edit an event filter, parented to the edit and found again by its object name,
 * that swallows wheel events while the edit lacks focus. The Within variant applies this to the
 * widget and to every descendant spin box or combo box. A repeated call adds no second filter.
 */
#include "ui/ribbon/WheelGuard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace {

class TWheelGuard : public QObject {
public:
    static inline const QString Name = QStringLiteral("wheelGuard");

    explicit TWheelGuard(QWidget& edit) : QObject(&edit), FEdit(edit) { setObjectName(Name); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &FEdit || event->type() != QEvent::Wheel || FEdit.hasFocus())
            return false;
        // Handled here, yet not accepted: the application passes it on to the parents.
        event->ignore();
        return true;
    }

private:
    QWidget& FEdit;
};

bool TakesWheel(const QWidget& widget) {
    return qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr ||
           qobject_cast<const QComboBox*>(&widget) != nullptr;
}

} // namespace

void TakeWheelOnlyWhenFocused(QWidget& edit) {
    if (edit.findChild<QObject*>(TWheelGuard::Name, Qt::FindDirectChildrenOnly) != nullptr)
        return;
    // StrongFocus takes the focus from a click or Tab but not from the wheel. A wheel turn
    // therefore cannot give the edit focus and release its own guard.
    edit.setFocusPolicy(Qt::StrongFocus);
    edit.installEventFilter(new TWheelGuard(edit));
}

void TakeWheelOnlyWhenFocusedWithin(QWidget& widget) {
    if (TakesWheel(widget))
        TakeWheelOnlyWhenFocused(widget);
    for (QWidget* child : widget.findChildren<QWidget*>())
        if (TakesWheel(*child))
            TakeWheelOnlyWhenFocused(*child);
}
