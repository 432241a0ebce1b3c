#pragma once

#include "Defaults/DefaultsStore.hpp"
#include "Media/AppleMusicPreferenceStoring.hpp"

#include <QList>
#include <QObject>

#include <memory>

namespace lirva {

/// Turns any list of minutes into the three focus presets: the list followed
/// by 25, 50, 90, each clamped to 1...1440, the first three distinct values.
QList<qint64> normalizedFocusPresetMinutes(const QList<qint64>& minutes);

/// The application settings of the core features, backed by the defaults
/// store. Reads happen at creation (and on `reload()`); every assignment
/// writes through, and a signal fires only when the value changed.
class AppPreferences : public QObject, public AppleMusicPreferenceStoring {
    Q_OBJECT

public:
    static constexpr qint64 minimumFocusMinutes = 1;
    static constexpr qint64 maximumFocusMinutes = 1440;

    explicit AppPreferences(std::shared_ptr<DefaultsStore> defaults, QObject* parent = nullptr);

    const QList<qint64>& focusPresetMinutes() const { return m_focusPresetMinutes; }
    qint64 defaultFocusMinutes() const { return m_defaultFocusMinutes; }
    bool isAppleMusicEnabled() const override { return m_isAppleMusicEnabled; }
    bool completionNotificationsEnabled() const { return m_completionNotificationsEnabled; }
    bool animationsEnabled() const { return m_animationsEnabled; }
    bool hasDismissedGettingStarted() const { return m_hasDismissedGettingStarted; }

    void setFocusPresetMinutes(const QList<qint64>& minutes);
    void setDefaultFocusMinutes(qint64 minutes);
    void setAppleMusicEnabled(bool enabled) override;
    void setCompletionNotificationsEnabled(bool enabled);
    void setAnimationsEnabled(bool enabled);
    void setHasDismissedGettingStarted(bool dismissed);

    /// Reads every setting again from the same store (migrating if the store
    /// now calls for it) and assigns it through the setters, so all six keys
    /// end up written.
    void reload();

    const std::shared_ptr<DefaultsStore>& defaults() const { return m_defaults; }

signals:
    void focusPresetMinutesChanged();
    void defaultFocusMinutesChanged();
    void appleMusicEnabledChanged();
    void completionNotificationsEnabledChanged();
    void animationsEnabledChanged();
    void hasDismissedGettingStartedChanged();

private:
    void setBoolean(bool& field, bool value, const QString& key, void (AppPreferences::*changed)());

    std::shared_ptr<DefaultsStore> m_defaults;
    QList<qint64> m_focusPresetMinutes;
    qint64 m_defaultFocusMinutes = 25;
    bool m_isAppleMusicEnabled = false;
    bool m_completionNotificationsEnabled = false;
    bool m_animationsEnabled = true;
    bool m_hasDismissedGettingStarted = false;
};

}  // namespace lirva
