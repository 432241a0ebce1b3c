// The start date of a meeting as the Meetings list shows it, in the locale's
// order and words and in the given time zone.

#include "Meetings/MeetingListDate.hpp"

#include <gtest/gtest.h>

using namespace lirva;

namespace {

TEST(MeetingListDate, MonthDayHourAndMinuteWithoutTheYearInTheLocalesOwnWay)
{
    // 6 December 2025, 05:46:40 UTC.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);
    const QTimeZone utc("UTC");
    struct Case {
        QLocale locale;
        QTimeZone zone;
        QString expected;
    };
    const std::vector<Case> cases{
        // ICU puts a narrow no-break space before the day-period marker.
        {QLocale(QLocale::English, QLocale::UnitedStates), utc, QStringLiteral("Dec 6, 5:46\u202FAM")},
        {QLocale::c(), utc, QStringLiteral("Dec 6, 5:46\u202FAM")},
        {QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("America/Los_Angeles"),
         QStringLiteral("Dec 5, 9:46\u202FPM")},
        // A 24-hour clock has no marker.
        {QLocale(QLocale::German, QLocale::Germany), utc, QStringLiteral("6. Dez., 05:46")},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), utc, QStringLiteral("6 Dec, 05:46")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meetingListDateText(date, c.locale, c.zone), c.expected) << c.locale.name().toStdString();
    }
    // Another locale after the first formats in its own way, not the last one's.
    EXPECT_EQ(meetingListDateText(date, QLocale(QLocale::English, QLocale::UnitedStates), utc),
              QStringLiteral("Dec 6, 5:46\u202FAM"));
}

}  // namespace
