#pragma once

#include "Defaults/DefaultsStore.hpp"
#include "Media/AppleMusicPreferenceStoring.hpp"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace lirva {

/// Turns any list of minutes into the three focus presets: the list followed
/// by 25, 50, 90, each clamped to 1...1440, the first three distinct values.
QList<qint64> normalizedFocusPresetMinutes(const QList<qint64>& minutes);

/// The application settings of the core features, backed by the defaults
/// store. Reads happen at creation (and on `reload()`); every assignment
/// writes through, and a signal fires only when the value changed.
///
/// It also follows whether the store's writes succeed, whoever assigned
/// (`settingsSaveProblem`): a refused or failed write of any setting is
/// said in the window, and a later write that succeeds clears it.
class AppPreferences : public QObject, public AppleMusicPreferenceStoring {
    Q_OBJECT

public:
    static constexpr qint64 minimumFocusMinutes = 1;
    static constexpr qint64 maximumFocusMinutes = 1440;

    explicit AppPreferences(std::shared_ptr<DefaultsStore> defaults, QObject* parent = nullptr);
    ~AppPreferences() override;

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

    /// What the user is told while the settings cannot be saved: what
    /// happened and what can be done, the changes being kept until Lirva
    /// quits. None while the last write succeeded (or none was made). It
    /// follows writes made on any thread, once the main thread's loop runs.
    const std::optional<QString>& settingsSaveProblem() const { return m_settingsSaveProblem; }
    /// The sentence for the store's last write outcome; none after a success.
    static std::optional<QString> saveProblemSentence(const DefaultsStore& defaults);

signals:
    void focusPresetMinutesChanged();
    void defaultFocusMinutesChanged();
    void appleMusicEnabledChanged();
    void completionNotificationsEnabledChanged();
    void animationsEnabledChanged();
    void hasDismissedGettingStartedChanged();
    void settingsSaveProblemChanged();

private:
    void setBoolean(bool& field, bool value, const QString& key, void (AppPreferences::*changed)());
    void refreshSettingsSaveProblem();

    std::shared_ptr<DefaultsStore> m_defaults;
    QList<qint64> m_focusPresetMinutes;
    qint64 m_defaultFocusMinutes = 25;
    bool m_isAppleMusicEnabled = false;
    bool m_completionNotificationsEnabled = false;
    bool m_animationsEnabled = true;
    bool m_hasDismissedGettingStarted = false;
    std::optional<QString> m_settingsSaveProblem;
    int m_writeObserver = 0;
};

}  // namespace lirva
