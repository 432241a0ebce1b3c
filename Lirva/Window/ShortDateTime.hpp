#pragma once

#include <QDateTime>
#include <QString>

namespace lirva {

/// A stored date as the lists show it, in local time: abbreviated month,
/// day, hour with AM or PM, and minutes ("Dec 15, 4:54 PM").
QString shortDateTimeText(const QDateTime& date);

}  // namespace lirva
