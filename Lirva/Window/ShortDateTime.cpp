#include "Window/ShortDateTime.hpp"

#include <QLocale>
#include <QRegularExpression>

namespace lirva {

QString shortDateTimeText(const QDateTime& date)
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(date.toLocalTime(), QStringLiteral("MMM d, h:mm AP"));
}

QString shortDateTimeWithSecondsText(const QDateTime& date)
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(date.toLocalTime(), QStringLiteral("MMM d, h:mm:ss AP"));
}

QString hoursAndMinutesText(const QTime& time, const QLocale& locale)
{
    // The seconds go with the separator before them: "HH:mm:ss" becomes
    // "HH:mm", "h.mm.ss AP" becomes "h.mm AP".
    static const QRegularExpression seconds(QStringLiteral("[^A-Za-z']*s+"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return locale.toString(time, format.trimmed());
}

}  // namespace lirva
