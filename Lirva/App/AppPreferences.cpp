/*
 * Holds the application's settings in fields that mirror the shared defaults store. Creation reads
 * the store, replaces or clamps unusable focus values and may migrate an older focus length; after
 * that, getters answer from the fields and setters write the store even for an unchanged value.
 * Write outcomes travel separately: an observer on the store queues a refresh, which turns the
 * last failure into a sentence for the user. A reload reads through a second, temporary object on
 * the same store and passes its values to the setters.
 */
#include "App/AppPreferences.hpp"

#include "App/ObservedValue.hpp"
#include "Defaults/PropertyList.hpp"

#include <QFileInfo>
#include <QMetaObject>

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lirva {
namespace {

// These are the names settings are stored under, so changing one makes the value saved under the
// old name unreachable.
const QString focusPresetMinutesKey = QStringLiteral("focusPresetMinutes");
const QString defaultFocusMinutesKey = QStringLiteral("defaultFocusMinutes");
const QString appleMusicEnabledKey = QStringLiteral("appleMusicEnabled");
const QString completionNotificationsEnabledKey = QStringLiteral("completionNotificationsEnabled");
const QString animationsEnabledKey = QStringLiteral("animationsEnabled");
const QString hasDismissedGettingStartedKey = QStringLiteral("hasDismissedGettingStarted");
// Written by earlier versions; read once to migrate, never written.
const QString legacyTimerDurationKey = QStringLiteral("defaultTimerDuration");
const QString legacyCustomMinutesKey = QStringLiteral("defaultCustomMinutes");

// Serves both as the presets when none are stored and as filler for short lists. Its three values
// are distinct and within the clamp range, which guarantees that normalization ends with exactly
// three.
const QList<qint64> standardPresets{25, 50, 90};

qint64 clampedFocusMinutes(qint64 minutes)
{
    return std::clamp(minutes, AppPreferences::minimumFocusMinutes, AppPreferences::maximumFocusMinutes);
}

/// An element of a stored list as a whole number, if it is one.
std::optional<qint64> integerElement(const QVariant& element)
{
    switch (element.typeId()) {
    case QMetaType::LongLong:
        return element.toLongLong();
    case QMetaType::Bool:
        return element.toBool() ? 1 : 0;
    case QMetaType::Double: {
        const double value = element.toDouble();
        // The bounds are -2^63, which a qint64 can hold, and 2^63, which it can't, hence `>=`
        // below and `<` above; casting a value outside them would be undefined. 25.0 passes as 25,
        // while 25.5 is refused.
        if (std::isfinite(value) && std::trunc(value) == value && value >= -9.2233720368547758e18
            && value < 9.2233720368547758e18) {
            return static_cast<qint64>(value);
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QVariantList toVariantList(const QList<qint64>& minutes)
{
    QVariantList list;
    for (qint64 value : minutes) {
        list.append(QVariant(static_cast<qlonglong>(value)));
    }
    return list;
}

}  // namespace

QList<qint64> normalizedFocusPresetMinutes(const QList<qint64>& minutes)
{
    QList<qint64> kept;
    QList<qint64> candidates = minutes;
    candidates.append(standardPresets);
    for (qint64 candidate : candidates) {
        if (kept.size() == 3) {
            break;
        }
        // Clamping comes before the duplicate test, so values that differ only outside the range
        // collapse: 0, 1, 2000 becomes 1, 1440, and then 25 from the standard presets.
        const qint64 value = clampedFocusMinutes(candidate);
        if (!kept.contains(value)) {
            kept.append(value);
        }
    }
    return kept;
}

AppPreferences::AppPreferences(std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
{
    DefaultsStore& store = *m_defaults;

    m_hasDismissedGettingStarted = store.boolean(hasDismissedGettingStartedKey);

    m_focusPresetMinutes = standardPresets;
    if (auto stored = store.array(focusPresetMinutesKey)) {
        QList<qint64> minutes;
        bool allIntegers = true;
        for (const QVariant& element : *stored) {
            const auto value = integerElement(element);
            // One element that isn't a whole number discards the entire stored list and leaves the
            // standard presets. An empty list passes and is filled up to 25, 50, 90.
            if (!value) {
                allIntegers = false;
                break;
            }
            minutes.append(*value);
        }
        if (allIntegers) {
            m_focusPresetMinutes = normalizedFocusPresetMinutes(minutes);
        }
    }

    bool migrated = false;
    if (store.contains(defaultFocusMinutesKey)) {
        m_defaultFocusMinutes = clampedFocusMinutes(store.integer(defaultFocusMinutesKey));
    } else {
        const QString legacy = store.string(legacyTimerDurationKey).value_or(QString());
        if (legacy == QLatin1String("twentyFiveMinutes")) {
            m_defaultFocusMinutes = 25;
            migrated = true;
        } else if (legacy == QLatin1String("fiftyMinutes")) {
            m_defaultFocusMinutes = 50;
            migrated = true;
        } else if (legacy == QLatin1String("ninetyMinutes")) {
            m_defaultFocusMinutes = 90;
            migrated = true;
        } else if (legacy == QLatin1String("custom")) {
            // Taken without an upper bound here; the next creation clamps it.
            const qint64 custom = store.integer(legacyCustomMinutesKey);
            m_defaultFocusMinutes = custom >= 1 ? custom : 30;
            migrated = true;
        } else {
            // No legacy value was recognized, so the default applies without counting as a
            // migration, and creation writes nothing to the store.
            m_defaultFocusMinutes = 25;
        }
    }

    m_isAppleMusicEnabled = store.boolean(appleMusicEnabledKey);
    m_completionNotificationsEnabled = store.boolean(completionNotificationsEnabledKey);
    const QVariant animations = store.object(animationsEnabledKey);
    // Only a real boolean is believed; a missing key or another type leaves animations on.
    m_animationsEnabled = animations.typeId() == QMetaType::Bool ? animations.toBool() : true;

    // Once the current key is stored, the next creation takes the first branch above and no longer
    // consults the legacy keys.
    if (migrated) {
        store.set(defaultFocusMinutesKey, QVariant(static_cast<qlonglong>(m_defaultFocusMinutes)));
        store.set(focusPresetMinutesKey, toVariantList(m_focusPresetMinutes));
    }

    // A write refused before this existed (at launch, say) is told too.
    m_settingsSaveProblem = saveProblemSentence(store);
    // Writes may come from any thread: the news is read again on this one.
    m_writeObserver = store.addWriteObserver([this] {
        // The queued call runs in this object's thread, so the writing thread never touches the
        // field or its signal. The refresh reads the outcome current when it runs, so after
        // several quick writes the latest one stands.
        QMetaObject::invokeMethod(this, &AppPreferences::refreshSettingsSaveProblem, Qt::QueuedConnection);
    });
}

AppPreferences::~AppPreferences()
{
    // The observer captures a bare pointer to this object, and the shared store can outlive it, so
    // the registration has to end here.
    m_defaults->removeWriteObserver(m_writeObserver);
}

std::optional<QString> AppPreferences::saveProblemSentence(const DefaultsStore& defaults)
{
    const auto failure = defaults.lastWriteFailure();
    if (!failure) {
        return std::nullopt;
    }
    const QString kept = QStringLiteral("Your changes apply until Lirva quits");
    switch (*failure) {
    case DefaultsStore::WriteFailure::tooLarge:
        // Every write holds all the settings read at launch, other programs'
        // too, and a change back still leaves its key in the file: undoing
        // changes cannot bring the file under the bound. A smaller file, or
        // none, read at the next launch can.
        return QStringLiteral("Lirva couldn't save your settings: they would make a settings file larger than the "
                              "%1 MiB it reads at launch. %2; to save settings again, quit Lirva, make %3 smaller "
                              "or move it elsewhere (Lirva then starts on its default settings), and open Lirva "
                              "again.")
            .arg(plist::maximumFileBytes / (1024 * 1024))
            .arg(kept, defaults.filePath());
    case DefaultsStore::WriteFailure::diskFull:
        return QStringLiteral("Lirva couldn't save your settings because the disk is full. %1; free some space, "
                              "and the next setting you change saves them all.")
            .arg(kept);
    case DefaultsStore::WriteFailure::file:
        // All three texts go into one `arg` call: with chained calls, a percent sign and digit
        // inside the error text or the path would be taken for a placeholder.
        return QStringLiteral("Lirva couldn't save your settings. %1 %2; once %3 can be written, the next setting "
                              "you change saves them all.")
            .arg(defaults.lastWriteError().value_or(QString()), kept,
                 QFileInfo(defaults.filePath()).absolutePath());
    case DefaultsStore::WriteFailure::suspended:
        // The reason completes "because %1", so it has to be a phrase without a final period; the
        // fallback reads "because of a problem at launch".
        return QStringLiteral("Lirva isn't saving settings changes, because %1. %2; check %3, then quit and open "
                              "Lirva again.")
            .arg(defaults.writesSuspendedBecause().value_or(QStringLiteral("of a problem at launch")), kept,
                 defaults.filePath());
    case DefaultsStore::WriteFailure::unencodable:
        return QStringLiteral("Lirva couldn't save your settings: they could not be encoded. %1.").arg(kept);
    }
    return std::nullopt;
}

void AppPreferences::refreshSettingsSaveProblem()
{
    setObserved(this, m_settingsSaveProblem, saveProblemSentence(*m_defaults),
                &AppPreferences::settingsSaveProblemChanged);
}

void AppPreferences::setFocusPresetMinutes(const QList<qint64>& minutes)
{
    const QList<qint64> normalized = normalizedFocusPresetMinutes(minutes);
    // Compared before the field is overwritten. The signal goes last, so a listener that reads the
    // presets back gets the new ones.
    const bool changed = normalized != m_focusPresetMinutes;
    m_focusPresetMinutes = normalized;
    m_defaults->set(focusPresetMinutesKey, toVariantList(normalized));
    if (changed) {
        emit focusPresetMinutesChanged();
    }
}

void AppPreferences::setDefaultFocusMinutes(qint64 minutes)
{
    // Field and store both receive the clamped value: 0 is kept as 1 and 5000 as 1440, so setting
    // 5000 twice signals at most once.
    const qint64 clamped = clampedFocusMinutes(minutes);
    const bool changed = clamped != m_defaultFocusMinutes;
    m_defaultFocusMinutes = clamped;
    m_defaults->set(defaultFocusMinutesKey, QVariant(static_cast<qlonglong>(clamped)));
    if (changed) {
        emit defaultFocusMinutesChanged();
    }
}

// The field, key and signal must belong to the same setting; nothing here checks that they match.
void AppPreferences::setBoolean(bool& field, bool value, const QString& key, void (AppPreferences::*changed)())
{
    m_defaults->set(key, QVariant(value));
    setObserved(this, field, value, changed);
}

void AppPreferences::setAppleMusicEnabled(bool enabled)
{
    setBoolean(m_isAppleMusicEnabled, enabled, appleMusicEnabledKey, &AppPreferences::appleMusicEnabledChanged);
}

void AppPreferences::setCompletionNotificationsEnabled(bool enabled)
{
    setBoolean(m_completionNotificationsEnabled, enabled, completionNotificationsEnabledKey,
               &AppPreferences::completionNotificationsEnabledChanged);
}

void AppPreferences::setAnimationsEnabled(bool enabled)
{
    setBoolean(m_animationsEnabled, enabled, animationsEnabledKey, &AppPreferences::animationsEnabledChanged);
}

void AppPreferences::setHasDismissedGettingStarted(bool dismissed)
{
    setBoolean(m_hasDismissedGettingStarted, dismissed, hasDismissedGettingStartedKey,
               &AppPreferences::hasDismissedGettingStartedChanged);
}

void AppPreferences::reload()
{
    // The temporary object does the reading, clamping and migration of a normal creation without
    // touching this one's fields. Its own write observer ends with it when this method returns.
    const AppPreferences fresh(m_defaults);
    setFocusPresetMinutes(fresh.focusPresetMinutes());
    // A migrated custom length can exceed the maximum in the temporary object, and this setter
    // brings it into range: 2000 becomes 1440 here and in the store.
    setDefaultFocusMinutes(fresh.defaultFocusMinutes());
    setAppleMusicEnabled(fresh.isAppleMusicEnabled());
    setCompletionNotificationsEnabled(fresh.completionNotificationsEnabled());
    setAnimationsEnabled(fresh.animationsEnabled());
    setHasDismissedGettingStarted(fresh.hasDismissedGettingStarted());
}

}  // namespace lirva
