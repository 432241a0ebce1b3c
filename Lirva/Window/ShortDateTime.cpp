#include "Window/ShortDateTime.hpp"

#include <QLocale>

namespace lirva {

QString shortDateTimeText(const QDateTime& date)
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(date.toLocalTime(), QStringLiteral("MMM d, h:mm AP"));
}

}  // namespace lirva
