#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace lirva {

/// A meeting's start as the Meetings list shows it: the abbreviated month,
/// the day, the hour (with the AM/PM marker where the locale's clock uses
/// one) and the minute, without the year, in the locale's own order and
/// words ("Dec 6, 5:46 AM" in US English).
QString meetingListDateText(const QDateTime& date, const QLocale& locale = QLocale(),
                            const QTimeZone& zone = QTimeZone::systemTimeZone());

/// The hour and minute of `date` in the same clock and words as
/// `meetingListDateText` ("5:46 AM" in US English, "05:46" in German), so
/// that a text holding the time reads like the list beside it.
QString meetingTimeText(const QDateTime& date, const QLocale& locale = QLocale(),
                        const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace lirva
