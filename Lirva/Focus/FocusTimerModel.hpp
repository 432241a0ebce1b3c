#pragma once

#include "Focus/FocusSession.hpp"
#include "Focus/FocusTimerSnapshot.hpp"
#include "Focus/TimerState.hpp"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace lirva {

class FocusSessionStore;

/// The length the next session takes: one of the presets, or the custom
/// minutes typed by the user.
struct FocusDurationSelection {
    bool isCustom = false;
    qint64 presetMinutes = 25;

    static FocusDurationSelection preset(qint64 minutes) { return {false, minutes}; }
    static FocusDurationSelection custom() { return {true, 0}; }

    bool operator==(const FocusDurationSelection& other) const
    {
        return isCustom == other.isCustom && (isCustom || presetMinutes == other.presetMinutes);
    }
};

/// Reads custom minutes as typed: trimmed, an optional sign and ASCII digits
/// only, within 64 bits, and above 0. Anything else gives none.
std::optional<qint64> parseCustomMinutes(const QString& text);

/// `date` moved by `seconds`, held within a range every later computation
/// can use (far beyond any real session).
QDateTime addSecondsSaturating(const QDateTime& date, qint64 seconds);

/// The application's one focus timer: the setup of the next session and the
/// session that runs, paused or completed, against the wall clock. Every
/// session transition is handed to the attached store.
class FocusTimerModel : public QObject {
    Q_OBJECT

public:
    explicit FocusTimerModel(QObject* parent = nullptr);
    ~FocusTimerModel() override;

    TimerState state() const { return m_state; }
    const QString& sessionName() const { return m_sessionName; }
    const QList<qint64>& presetMinutes() const { return m_presetMinutes; }
    const FocusDurationSelection& selection() const { return m_selection; }
    const QString& customMinutes() const { return m_customMinutes; }
    qint64 remainingSeconds() const { return m_remainingSeconds; }
    qint64 sessionDurationSeconds() const { return m_sessionDurationSeconds; }
    const std::optional<QDateTime>& endDate() const { return m_endDate; }
    const std::optional<QDateTime>& startDate() const { return m_startDate; }
    const std::optional<QDateTime>& completionDate() const { return m_completionDate; }
    FocusSessionStore* sessionStore() const { return m_sessionStore.get(); }

    /// The setup views write these directly.
    void setSessionName(const QString& name);
    void setCustomMinutes(const QString& text);

    std::optional<qint64> customMinutesValue() const { return parseCustomMinutes(m_customMinutes); }
    std::optional<qint64> selectedMinutes() const;
    /// The selected minutes in seconds; none when they have no value or the
    /// product does not fit.
    std::optional<qint64> selectedDurationSeconds() const;
    /// The trimmed name, or "Focus session".
    QString sessionTitle() const;
    /// The trimmed name, or "Focus".
    QString compactTitle() const;
    double remainingFraction() const;

    void configure(qint64 defaultMinutes, const QList<qint64>& presetMinutes);
    void setPresetMinutes(const QList<qint64>& minutes);
    void selectPreset(qint64 minutes);
    void selectCustomDuration();
    void adjustCustomMinutes(qint64 delta);
    void attach(std::shared_ptr<FocusSessionStore> store, const QDateTime& now);
    void start(const QDateTime& now);
    void pause(const QDateTime& now);
    void resume(const QDateTime& now);
    void addTime(qint64 seconds, const QDateTime& now);
    void reset();
    void tick(const QDateTime& now);
    void load(const FocusSession& session);

signals:
    void stateChanged();
    void sessionNameChanged();
    void presetMinutesChanged();
    void selectionChanged();
    void customMinutesChanged();
    void remainingSecondsChanged();
    void sessionDurationSecondsChanged();
    void endDateChanged();
    void startDateChanged();
    void completionDateChanged();

private:
    bool isSetupEditable() const { return m_state == TimerState::idle || m_state == TimerState::completed; }
    void recomputePreview();
    void persist();
    void restore(const FocusTimerSnapshot& snapshot);

    void setState(TimerState value);
    void setPresetMinutesValue(const QList<qint64>& value);
    void setSelection(const FocusDurationSelection& value);
    void setRemainingSeconds(qint64 value);
    void setSessionDurationSeconds(qint64 value);
    void setEndDate(const std::optional<QDateTime>& value);
    void setStartDate(const std::optional<QDateTime>& value);
    void setCompletionDate(const std::optional<QDateTime>& value);

    TimerState m_state = TimerState::idle;
    QString m_sessionName;
    QList<qint64> m_presetMinutes{25, 50, 90};
    FocusDurationSelection m_selection = FocusDurationSelection::preset(25);
    QString m_customMinutes;
    qint64 m_remainingSeconds = 1500;
    qint64 m_sessionDurationSeconds = 1500;
    std::optional<QDateTime> m_endDate;
    std::optional<QDateTime> m_startDate;
    std::optional<QDateTime> m_completionDate;
    std::shared_ptr<FocusSessionStore> m_sessionStore;
};

}  // namespace lirva
