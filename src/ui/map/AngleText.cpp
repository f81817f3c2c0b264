/*
 * Writes degrees with fixed decimals and drops the minus when the rounded text is all zeros: -0.04
 * at 1 decimal gives "0.0".
 */
#include "ui/map/AngleText.h"

#include <algorithm>

QString FixedDegreesText(double degrees, int decimals) {
    QString text = QString::number(degrees, 'f', decimals);
    if (text.startsWith(QLatin1Char('-')) &&
        std::all_of(text.cbegin() + 1, text.cend(), [](QChar c) { return c == u'0' || c == u'.'; }))
        text.remove(0, 1);
    return text;
}
