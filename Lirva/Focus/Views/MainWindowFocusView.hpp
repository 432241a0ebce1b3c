#pragma once

#include "Focus/FocusSession.hpp"
#include "Focus/TimerState.hpp"
#include "Focus/Views/SessionHistoryView.hpp"
#include "ObjectStore/LiveQuery.hpp"

#include <QPointer>
#include <QScrollArea>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QHBoxLayout;
class QVBoxLayout;

namespace lirva {

class AppController;
class ChipToggle;
class SectionHeading;

class SurfaceCard;
class WindowButton;

/// The Focus page: names and sizes the next session, follows and controls
/// the running one, shows a completion, and lists the stored sessions.
class MainWindowFocusView : public QScrollArea {
    Q_OBJECT

public:
    MainWindowFocusView(AppController& appController, ModelContext& modelContext, QWidget* parent = nullptr);
    ~MainWindowFocusView() override;

    /// "--:--" without a valid duration, else its minutes and seconds.
    static QString previewText(std::optional<qint64> durationSeconds);

    bool isHistoryPresented() const { return m_historySheet != nullptr; }
    void setHistoryPresented(bool presented);
    SessionHistoryView* historySheet() const { return m_historySheet; }

    /// The newest stored sessions, as many as the page lists, the current one
    /// left out.
    const std::vector<std::shared_ptr<FocusSession>>& sessions() const { return m_sessions.results(); }

signals:
    void historyPresentedChanged();

private:
    QWidget* makeSetupBlock();
    void rebuildPresetChips();
    void updateSetup();
    void rebuildStateCard();
    void updateStateCard();
    void rebuildRecentSessions();
    void updateHistoryError();
    /// Tab follows the screen: the name, the lengths from left to right, the
    /// card's controls, then the history.
    void updateTabOrder();
    QWidget* makeReadError(const QString& description);
    void reserveScrollBarSpace();
    QWidget* makeIdleCard();
    QWidget* makeActiveCard();
    QWidget* makeCompletedCard();

    AppController& m_appController;
    ModelContext& m_modelContext;
    LiveQuery<FocusSession> m_sessions;

    QHBoxLayout* m_centring = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_setupBlock = nullptr;
    QLineEdit* m_nameField = nullptr;
    WindowButton* m_clearNameButton = nullptr;
    QWidget* m_durationPicker = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    std::vector<ChipToggle*> m_presetChips;
    QWidget* m_customBox = nullptr;
    QLineEdit* m_customField = nullptr;

    SurfaceCard* m_stateCard = nullptr;
    std::optional<TimerState> m_cardState;
    QLabel* m_countdown = nullptr;
    QLabel* m_sessionTitle = nullptr;
    WindowButton* m_startButton = nullptr;
    WindowButton* m_primaryButton = nullptr;

    SectionHeading* m_historyHeading = nullptr;
    QLabel* m_historyError = nullptr;
    QWidget* m_recentList = nullptr;
    QVBoxLayout* m_recentLayout = nullptr;
    QPointer<SessionHistoryView> m_historySheet;
};

}  // namespace lirva
