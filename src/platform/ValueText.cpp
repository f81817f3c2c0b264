/*
 * Formats a QVariant for display by fixed rules. Dates, times and date-times are written digit by
 * digit into preallocated strings. Doubles go through QString::number, and strings have their line
 * breaks turned into blanks. Every other type falls back to the variant's own toString.
 */
#include "platform/ValueText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

// Zero-padded decimal digits into out; the formats below run once per shown cell and per
// row a find or a grouping reads, so they avoid QLocale.
void PutDigits(QChar*& out, int value, int digits) {
    // Digits are written from the right, so 7 with two digits gives "07", and 123 with two digits
    // gives "23" because digits beyond the width are dropped.
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    out += digits;
}

QString DateText(const QDate& d) {
    QString text(10, Qt::Uninitialized);
    QChar* out = text.data();
    PutDigits(out, d.day(), 2);
    *out++ = u'.';
    PutDigits(out, d.month(), 2);
    *out++ = u'.';
    // The clamp keeps the year to four digits that are never negative.
    PutDigits(out, qBound(0, d.year(), 9999), 4);
    return text;
}

QString TimeText(const QTime& t) {
    QString text(8, Qt::Uninitialized);
    QChar* out = text.data();
    PutDigits(out, t.hour(), 2);
    *out++ = u':';
    PutDigits(out, t.minute(), 2);
    *out++ = u':';
    PutDigits(out, t.second(), 2);
    return text;
}

} // namespace

QString ValueDisplayText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDate:
        return DateText(value.toDate());
    case QMetaType::QTime:
        return TimeText(value.toTime());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return DateText(dt.date()) + QLatin1Char(' ') + TimeText(dt.time());
    }
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 10);
    case QMetaType::QString: {
        QString text = value.toString();
        // "\r\n" is replaced first, so a CRLF break becomes one blank rather than two.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return text;
    }
    default:
        return value.toString();
    }
}
