#include "Meetings/MeetingListDate.hpp"

#include <unicode/udat.h>
#include <unicode/udatpg.h>

#include <array>
#include <memory>
#include <optional>

namespace lirva {
namespace {

// The fields the list shows; "j" is the hour in the locale's own clock.
constexpr char16_t listDateSkeleton[] = u"MMMdjmm";
// The time of day alone, in the same clock and words.
constexpr char16_t timeSkeleton[] = u"jmm";

struct DateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};
struct PatternGeneratorCloser {
    void operator()(UDateTimePatternGenerator* generator) const { udatpg_close(generator); }
};

/// The ICU locale for a Qt locale; the C locale reads as US English.
QByteArray icuLocaleName(const QLocale& locale)
{
    if (locale.language() == QLocale::C) {
        return QByteArrayLiteral("en_US");
    }
    return locale.name().toLatin1();
}

/// A formatter for one set of fields (an ICU skeleton) in one locale and
/// zone. Making one loads the locale's patterns, so the last one made is
/// kept: a list formats every row it shows with the same locale and zone.
class SkeletonFormatter {
public:
    explicit SkeletonFormatter(const char16_t* skeleton)
        : m_skeleton(skeleton)
    {
    }

    UDateFormat* formatFor(const QByteArray& localeName, const QByteArray& zoneID)
    {
        if (m_format && localeName == m_localeName && zoneID == m_zoneID) {
            return m_format.get();
        }
        m_format.reset();
        m_localeName = localeName;
        m_zoneID = zoneID;

        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UDateTimePatternGenerator, PatternGeneratorCloser> generator(
            udatpg_open(localeName.constData(), &status));
        if (U_FAILURE(status)) {
            return nullptr;
        }
        std::array<UChar, 96> pattern{};
        const int32_t patternLength =
            udatpg_getBestPattern(generator.get(), reinterpret_cast<const UChar*>(m_skeleton), -1, pattern.data(),
                                  static_cast<int32_t>(pattern.size()), &status);
        if (U_FAILURE(status) || patternLength >= static_cast<int32_t>(pattern.size())) {
            return nullptr;
        }
        const QString zone = QString::fromLatin1(zoneID);
        m_format.reset(udat_open(UDAT_PATTERN, UDAT_PATTERN, localeName.constData(),
                                 reinterpret_cast<const UChar*>(zone.utf16()), static_cast<int32_t>(zone.size()),
                                 pattern.data(), patternLength, &status));
        if (U_FAILURE(status)) {
            m_format.reset();
        }
        return m_format.get();
    }

private:
    const char16_t* m_skeleton;
    std::unique_ptr<UDateFormat, DateFormatCloser> m_format;
    QByteArray m_localeName;
    QByteArray m_zoneID;
};

/// `date` in `zone` with `formatter`'s fields, or none when ICU has no
/// pattern for them.
std::optional<QString> formatted(SkeletonFormatter& formatter, const QDateTime& date, const QLocale& locale,
                                 const QTimeZone& zone)
{
    const QByteArray zoneID = zone.isValid() ? zone.id() : QByteArrayLiteral("UTC");
    UDateFormat* format = formatter.formatFor(icuLocaleName(locale), zoneID);
    if (!format) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::array<UChar, 96> buffer{};
    const int32_t length = udat_format(format, static_cast<UDate>(date.toMSecsSinceEpoch()), buffer.data(),
                                       static_cast<int32_t>(buffer.size()), nullptr, &status);
    if (U_FAILURE(status) || length > static_cast<int32_t>(buffer.size())) {
        return std::nullopt;
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), length);
}

}  // namespace

QString meetingListDateText(const QDateTime& date, const QLocale& locale, const QTimeZone& zone)
{
    // Main thread only, like the list that asks.
    static SkeletonFormatter formatter(listDateSkeleton);
    if (std::optional<QString> text = formatted(formatter, date, locale, zone)) {
        return *text;
    }
    // Without ICU's patterns: the same fields in the locale's words.
    return locale.toString(date.toTimeZone(zone), QStringLiteral("MMM d, h:mm AP"));
}

QString meetingTimeText(const QDateTime& date, const QLocale& locale, const QTimeZone& zone)
{
    // Main thread only, like the controller that asks.
    static SkeletonFormatter formatter(timeSkeleton);
    if (std::optional<QString> text = formatted(formatter, date, locale, zone)) {
        return *text;
    }
    return locale.toString(date.toTimeZone(zone), QStringLiteral("h:mm AP"));
}

}  // namespace lirva
