// The text of held values as the grids and the exports show them.
#include "platform/ValueText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <gtest/gtest.h>

namespace {

// Each case pairs a held value with its expected text: milliseconds are dropped from times, dates
// read day.month.year, and both CRLF and LF line breaks become a single space.
TEST(ValueText, DisplayTextOfHeldValues) {
    struct TCase {
        const char* Name;
        QVariant Value;
        const char* Text;
    };
    const TCase cases[] = {
        {"date", QDate(2026, 3, 7), "07.03.2026"},
        {"time", QTime(8, 5, 9, 250), "08:05:09"},
        {"date-time", QDateTime(QDate(2026, 11, 3), QTime(11, 30, 1, 250), Qt::UTC),
         "03.11.2026 11:30:01"},
        {"float", 50.1234567, "50.1234567"},
        {"negative integer", qlonglong(-42), "-42"},
        {"multi-line text", QStringLiteral("перший\r\nдругий\nтретій"), "перший другий третій"},
    };
    // The expected text is decoded as UTF-8 so the Cyrillic case compares correctly, and each
    // failure prints its case name.
    for (const TCase& c : cases)
        EXPECT_EQ(ValueDisplayText(c.Value), QString::fromUtf8(c.Text)) << c.Name;
}

} // namespace
