#pragma once

#include "Defaults/DefaultsStore.hpp"

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace lirva {

/// The meeting-notes settings, over the defaults store. Creating it writes
/// nothing; every assignment writes through, and a signal fires only when
/// the value changed.
class MeetingNotesPreferences : public QObject {
    Q_OBJECT

public:
    explicit MeetingNotesPreferences(std::shared_ptr<DefaultsStore> defaults, QObject* parent = nullptr);

    /// The call applications watched, in their display order.
    static const QStringList& knownCallAppBundleIDs();

    bool isEnabled() const { return m_isEnabled; }
    bool hasAcknowledgedConsent() const { return m_hasAcknowledgedConsent; }
    bool suggestsOnCallStart() const { return m_suggestsOnCallStart; }
    bool autoStopsOnCallEnd() const { return m_autoStopsOnCallEnd; }
    const QSet<QString>& disabledCallAppBundleIDs() const { return m_disabledCallAppBundleIDs; }
    /// The known call applications less the disabled ones.
    QSet<QString> enabledCallAppBundleIDs() const;

    void setEnabled(bool enabled);
    void setHasAcknowledgedConsent(bool acknowledged);
    void setSuggestsOnCallStart(bool suggests);
    void setAutoStopsOnCallEnd(bool autoStops);
    void setDisabledCallAppBundleIDs(const QSet<QString>& bundleIDs);
    /// Switches one call application off or back on by changing the
    /// disabled set in place: the set is written, and observers are told,
    /// even when it already held (or lacked) the identifier.
    void setCallAppDisabled(const QString& bundleID, bool disabled);

    const std::shared_ptr<DefaultsStore>& defaults() const { return m_defaults; }

signals:
    void enabledChanged();
    void hasAcknowledgedConsentChanged();
    void suggestsOnCallStartChanged();
    void autoStopsOnCallEndChanged();
    void disabledCallAppBundleIDsChanged();

private:
    void assignBoolean(bool& field, bool value, const QString& key, void (MeetingNotesPreferences::*changed)());
    /// Writes the disabled set as an array of its identifiers, sorted.
    void writeDisabledCallAppBundleIDs();

    std::shared_ptr<DefaultsStore> m_defaults;
    bool m_isEnabled = false;
    bool m_hasAcknowledgedConsent = false;
    bool m_suggestsOnCallStart = true;
    bool m_autoStopsOnCallEnd = true;
    QSet<QString> m_disabledCallAppBundleIDs;
};

}  // namespace lirva
