#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace lirva {

/// A stored date as the lists show it, in local time: abbreviated month,
/// day, hour with AM or PM, and minutes ("Dec 15, 4:54 PM").
QString shortDateTimeText(const QDateTime& date);
/// The same with its seconds ("Dec 15, 4:54:07 PM"): what tells apart two
/// records of one minute.
QString shortDateTimeWithSecondsText(const QDateTime& date);

/// A time in the locale's own short form without its seconds ("23:19",
/// "11:19 PM").
QString hoursAndMinutesText(const QTime& time, const QLocale& locale = QLocale());

}  // namespace lirva
