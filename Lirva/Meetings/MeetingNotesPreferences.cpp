/*
 * Keeps the meeting-notes settings in fields loaded once by the constructor and writes every
 * assignment back to the defaults store. Getters answer from the fields, so a later change made
 * directly in the store is not seen here. The four booleans share one write path; the set of
 * switched-off call applications has its own. Storing what is disabled rather than enabled means a
 * newly known application starts out watched.
 */
#include "Meetings/MeetingNotesPreferences.hpp"

#include "Meetings/Capture/CallAppIdentity.hpp"

#include "App/ObservedValue.hpp"

#include <QStringList>
#include <QVariantList>

#include <algorithm>

namespace lirva {
namespace {

const QString enabledKey = QStringLiteral("meetingNotes.enabled");
const QString consentKey = QStringLiteral("meetingNotes.hasAcknowledgedConsent");
const QString suggestsKey = QStringLiteral("meetingNotes.suggestsOnCallStart");
const QString autoStopKey = QStringLiteral("meetingNotes.autoStopsOnCallEnd");
const QString disabledAppsKey = QStringLiteral("meetingNotes.disabledCallAppBundleIDs");

// Gives true unless the key holds a real boolean, so a missing key or a value of another type,
// such as the string "false", reads as on.
bool booleanOrTrue(const DefaultsStore& store, const QString& key)
{
    const QVariant value = store.object(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

}  // namespace

const QStringList& MeetingNotesPreferences::knownCallAppBundleIDs()
{
    // Built on first use and then reused, in the order `knownCallApps()` lists them.
    static const QStringList ids = [] {
        QStringList bundleIDs;
        for (const KnownCallApp& app : knownCallApps()) {
            bundleIDs.append(app.bundleID);
        }
        return bundleIDs;
    }();
    return ids;
}

MeetingNotesPreferences::MeetingNotesPreferences(std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
{
    m_isEnabled = m_defaults->boolean(enabledKey);
    m_hasAcknowledgedConsent = m_defaults->boolean(consentKey);
    m_suggestsOnCallStart = booleanOrTrue(*m_defaults, suggestsKey);
    m_autoStopsOnCallEnd = booleanOrTrue(*m_defaults, autoStopKey);
    if (auto list = m_defaults->array(disabledAppsKey)) {
        QSet<QString> ids;
        // All or nothing: one element that is not a string stops the scan, and the partly filled
        // `ids` is dropped, leaving no application disabled.
        const bool allStrings = std::all_of(list->cbegin(), list->cend(), [&](const QVariant& element) {
            if (element.typeId() != QMetaType::QString) {
                return false;
            }
            ids.insert(element.toString());
            return true;
        });
        if (allStrings) {
            m_disabledCallAppBundleIDs = ids;
        }
    }
}

// Starts from the known list, so a disabled identifier that is not known stays stored but has no
// effect here.
QSet<QString> MeetingNotesPreferences::enabledCallAppBundleIDs() const
{
    QSet<QString> enabled;
    for (const QString& id : knownCallAppBundleIDs()) {
        if (!m_disabledCallAppBundleIDs.contains(id)) {
            enabled.insert(id);
        }
    }
    return enabled;
}

// Writes to the store first, so a slot run by the change signal already finds the new value there.
// The write happens even when the value is unchanged.
void MeetingNotesPreferences::assignBoolean(bool& field, bool value, const QString& key,
                                            void (MeetingNotesPreferences::*changed)())
{
    m_defaults->set(key, value);
    setObserved(this, field, value, changed);
}

void MeetingNotesPreferences::setEnabled(bool enabled)
{
    assignBoolean(m_isEnabled, enabled, enabledKey, &MeetingNotesPreferences::enabledChanged);
}

void MeetingNotesPreferences::setHasAcknowledgedConsent(bool acknowledged)
{
    assignBoolean(m_hasAcknowledgedConsent, acknowledged, consentKey,
                  &MeetingNotesPreferences::hasAcknowledgedConsentChanged);
}

void MeetingNotesPreferences::setSuggestsOnCallStart(bool suggests)
{
    assignBoolean(m_suggestsOnCallStart, suggests, suggestsKey, &MeetingNotesPreferences::suggestsOnCallStartChanged);
}

void MeetingNotesPreferences::setAutoStopsOnCallEnd(bool autoStops)
{
    assignBoolean(m_autoStopsOnCallEnd, autoStops, autoStopKey, &MeetingNotesPreferences::autoStopsOnCallEndChanged);
}

void MeetingNotesPreferences::setDisabledCallAppBundleIDs(const QSet<QString>& bundleIDs)
{
    // Compared before the assignment, which would otherwise make the two sets equal and silence
    // the signal.
    const bool differs = bundleIDs != m_disabledCallAppBundleIDs;
    m_disabledCallAppBundleIDs = bundleIDs;
    writeDisabledCallAppBundleIDs();
    if (differs) {
        emit disabledCallAppBundleIDsChanged();
    }
}

void MeetingNotesPreferences::setCallAppDisabled(const QString& bundleID, bool disabled)
{
    if (disabled) {
        m_disabledCallAppBundleIDs.insert(bundleID);
    } else {
        m_disabledCallAppBundleIDs.remove(bundleID);
    }
    writeDisabledCallAppBundleIDs();
    emit disabledCallAppBundleIDsChanged();
}

void MeetingNotesPreferences::writeDisabledCallAppBundleIDs()
{
    // Written even when empty, so the key is then present with an empty array.
    QStringList sorted(m_disabledCallAppBundleIDs.cbegin(), m_disabledCallAppBundleIDs.cend());
    // A `QSet` has no stable order; sorting gives equal sets the same stored array.
    sorted.sort();
    QVariantList list;
    for (const QString& id : sorted) {
        list.append(id);
    }
    m_defaults->set(disabledAppsKey, list);
}

}  // namespace lirva
