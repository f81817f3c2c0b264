/*
 * Implements the ribbon's edit items on top of Qt's own widgets. The date edit uses its minimum
 * date as an empty state, and Qt's special-value text shows it. The number edit formats and parses
 * negatives in parentheses, and the radio group keys its buttons by integer ids. Each reads and
 * writes its value as a QVariant. The date edit and the radio group emit EditValueChanged; the
 * date edit emits it through dateChanged, and the radio group only when a button becomes checked.
 */
#include "ui/ribbon/RibbonEdits.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The lowest date stands for "no date"; a spin box shows its special text there.
const QDate NoDate(100, 1, 1);
// QT_TRANSLATE_NOOP only marks the text for translation under this context. tr() translates it
// where it is used, while EmptyText keeps the raw text.
constexpr char EmptySource[] = QT_TRANSLATE_NOOP("TNullableDateEdit", "(не задано)");
} // namespace

const QString TNullableDateEdit::EmptyText = QString::fromUtf8(EmptySource);

TNullableDateEdit::TNullableDateEdit(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(true);
    // QDateEdit shows its special value text whenever the value equals the minimum, so making
    // NoDate the minimum is what makes an empty edit display the empty caption.
    setMinimumDate(NoDate);
    setSpecialValueText(tr(EmptySource));
    setDate(NoDate);
    setMinimumWidth(110);
    connect(this, &QDateEdit::dateChanged, this, &TNullableDateEdit::EditValueChanged);
}

bool TNullableDateEdit::IsEmpty() const {
    return date() == NoDate;
}

QVariant TNullableDateEdit::EditValue() const {
    // An empty edit gives an invalid QVariant. Any other date comes back with a time of 00:00.
    return IsEmpty() ? QVariant() : QVariant(QDateTime(date(), QTime(0, 0)));
}

void TNullableDateEdit::SetEditValue(const QVariant& value) {
    QDate day;
    if (value.typeId() == QMetaType::QDateTime)
        day = value.toDateTime().date();
    else if (value.typeId() == QMetaType::QDate)
        day = value.toDate();
    // A QVariant of another type, or an invalid one, leaves day invalid. A day at or before NoDate
    // cannot be told from empty. Both cases fall back to NoDate.
    setDate(day.isValid() && day > NoDate ? day : NoDate);
}

void TNullableDateEdit::Clear() {
    setDate(NoDate);
}

void TNullableDateEdit::changeEvent(QEvent* event) {
    QDateEdit::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setSpecialValueText(tr(EmptySource));
    // The calendar is a window of its own, which a change of locale does not reach.
    if (event->type() == QEvent::LocaleChange && calendarWidget() != nullptr)
        calendarWidget()->setLocale(locale());
}

void TNullableDateEdit::keyPressEvent(QKeyEvent* event) {
    const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    // Erasing clears the edit only when it is already empty or its whole text is selected. A
    // partial selection goes on to QDateEdit for ordinary editing of the section.
    if (erase && (IsEmpty() || lineEdit()->selectedText() == lineEdit()->text())) {
        Clear();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void TNullableDateEdit::mousePressEvent(QMouseEvent* event) {
    // The calendar opens at the edit's date: at today rather than at the "no date" mark.
    if (IsEmpty() && calendarWidget() != nullptr)
        setDate(QDate::currentDate());
    QDateEdit::mousePressEvent(event);
}

TNumberEdit::TNumberEdit(QWidget* parent) : QSpinBox(parent) {
    // The range stops one short of the lowest int, so it is symmetric and the magnitude of every
    // allowed negative is itself an allowed value.
    setRange(-2147483647, 2147483647);
    setGroupSeparatorShown(false);
    setMinimumWidth(100);
    setAlignment(Qt::AlignRight);
}

QString TNumberEdit::FormatValue(int value) {
    // Negation goes through qint64, so no value can overflow it. For example, -42 gives "(42)" and
    // 7 gives "7".
    return value < 0 ? QStringLiteral("(%1)").arg(-qint64(value)) : QString::number(value);
}

QString TNumberEdit::textFromValue(int value) const {
    return FormatValue(value);
}

int TNumberEdit::valueFromText(const QString& text) const {
    QString digits = text.trimmed();
    bool negative = false;
    // Either an opening parenthesis or a minus marks a negative, so a typed "-5" and a shown "(5)"
    // both parse to -5.
    if (digits.startsWith(QLatin1Char('(')) || digits.startsWith(QLatin1Char('-'))) {
        negative = true;
        digits.remove(0, 1);
    }
    if (digits.endsWith(QLatin1Char(')')))
        digits.chop(1);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // Text that does not parse keeps the current value instead of dropping to zero.
    if (!ok)
        return this->value();
    // The value is parsed in 64 bits and then clamped. For example, "(3000000000)" becomes
    // -3000000000 and is clamped to -2147483647 instead of wrapping.
    return int(std::clamp<qint64>(negative ? -value : value, minimum(), maximum()));
}

QValidator::State TNumberEdit::validate(QString& text, int&) const {
    const QString t = text.trimmed();
    // Empty text or a bare sign is Intermediate, so the operator can begin typing a negative
    // number.
    if (t.isEmpty() || t == QLatin1String("(") || t == QLatin1String("-"))
        return QValidator::Intermediate;
    QString digits = t;
    const bool parenthesised = digits.startsWith(QLatin1Char('('));
    if (parenthesised || digits.startsWith(QLatin1Char('-')))
        digits.remove(0, 1);
    if (parenthesised && digits.endsWith(QLatin1Char(')')))
        digits.chop(1);
    else if (parenthesised)
        return QValidator::Intermediate;
    for (const QChar c : std::as_const(digits))
        if (!c.isDigit())
            return QValidator::Invalid;
    if (digits.isEmpty())
        return QValidator::Intermediate;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // Only the magnitude is compared, and with the symmetric range that check covers negatives
    // too. For example, "2147483648" is Invalid. Digits too long for qint64 make ok false, which
    // is also Invalid.
    return ok && value <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
}

TRadioGroup::TRadioGroup(QWidget* parent) : QWidget(parent), FButtons(new QButtonGroup(this)) {
    FButtons->setExclusive(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // idToggled fires for the button that is unchecked as well as for the one that is checked.
    // Reacting only to checked gives one EditValueChanged per change.
    connect(FButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit EditValueChanged();
    });
}

void TRadioGroup::AddItem(const QString& caption, int value) {
    auto* button = new QRadioButton(caption, this);
    FButtons->addButton(button, value);
    layout()->addWidget(button);
}

void TRadioGroup::SetItemCaption(int value, const QString& caption) {
    if (QAbstractButton* button = FButtons->button(value))
        button->setText(caption);
}

QVariant TRadioGroup::EditValue() const {
    const int id = FButtons->checkedId();
    // checkedId is -1 when no button is checked, and -1 could itself be an item's value. The test
    // is therefore made on checkedButton.
    return FButtons->checkedButton() != nullptr ? QVariant(id) : QVariant();
}

void TRadioGroup::SetEditValue(const QVariant& value) {
    bool ok = false;
    const int id = value.toInt(&ok);
    // A value that is not an int, or that names no added button, falls through to clearing the
    // choice.
    if (QAbstractButton* button = ok ? FButtons->button(id) : nullptr) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; it lets go of it only while not exclusive.
    if (QAbstractButton* checked = FButtons->checkedButton()) {
        FButtons->setExclusive(false);
        // Unchecking emits no EditValueChanged, because the constructor's handler reacts only to a
        // button becoming checked.
        checked->setChecked(false);
        FButtons->setExclusive(true);
    }
}
