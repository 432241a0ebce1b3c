// The start date of a meeting as the Meetings list shows it, in the locale's
// order and words and in the given time zone.

#include "Meetings/MeetingListDate.hpp"
#include "Meetings/MeetingNotesController.hpp"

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

TEST(MeetingListDate, TheTimeAloneReadsAsTheListGivesIt)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);
    const QTimeZone utc("UTC");
    struct Case {
        QLocale locale;
        QString expected;
    };
    const std::vector<Case> cases{
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("5:46\u202FAM")},
        {QLocale::c(), QStringLiteral("5:46\u202FAM")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("05:46")},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), QStringLiteral("05:46")},
    };
    for (const Case& c : cases) {
        const QString time = meetingTimeText(date, c.locale, utc);
        EXPECT_EQ(time, c.expected) << c.locale.name().toStdString();
        EXPECT_TRUE(meetingListDateText(date, c.locale, utc).endsWith(time)) << c.locale.name().toStdString();
    }
}

TEST(MeetingListDate, ANewMeetingsTitleGivesItsStartAsTheListDoes)
{
    // The list row shows the start beside the title: one clock for both,
    // also where the locale's own short time would differ (the C locale's
    // is 24-hour, its dates read as US English).
    const QDateTime start(QDate(2025, 12, 6), QTime(17, 46, 40), Qt::LocalTime);
    struct Case {
        QLocale locale;
        QString call;
        QString meeting;
    };
    const std::vector<Case> cases{
        {QLocale::c(), QStringLiteral("Zoom call \u00B7 5:46\u202FPM"), QStringLiteral("Meeting \u00B7 5:46\u202FPM")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("Zoom call \u00B7 17:46"),
         QStringLiteral("Meeting \u00B7 17:46")},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(MeetingNotesController::defaultTitle(QStringLiteral("Zoom"), start), c.call)
            << c.locale.name().toStdString();
        EXPECT_EQ(MeetingNotesController::defaultTitle(std::nullopt, start), c.meeting)
            << c.locale.name().toStdString();
        EXPECT_TRUE(meetingListDateText(start).endsWith(c.call.section(QStringLiteral(" \u00B7 "), 1)))
            << c.locale.name().toStdString();
    }
    QLocale::setDefault(QLocale::system());
}

}  // namespace
