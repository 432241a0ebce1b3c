#pragma once

#include "Notch/NotchPresentation.hpp"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace lirva {

class FocusTimerModel;
class MediaCoordinator;
class MeetingNotesController;
class NotchPanelPresenting;
class PreviousApplicationRestorer;
class WorkspaceControlling;

/// Decides what the notch shows and how it is opened, switched between its
/// tabs, closed, hidden and revealed. Every change of state elsewhere ends
/// in `refresh()`, which recomputes the one presentation and hands it to
/// the notch panel; the panel asks back for the content size and the width
/// of a compact wing. Holds the notch's own state: the open tab, whether a
/// text field of the notch holds the keyboard, the focus setup's autofocus,
/// the hidden switch and the heights the notch surface measured.
///
/// Main thread only.
class NotchPresentationController : public QObject {
    Q_OBJECT

public:
    /// What the presentation works with; every callback must be set.
    struct Collaborators {
        const FocusTimerModel& focusTimer;
        MeetingNotesController& meetings;
        const MediaCoordinator& media;
        WorkspaceControlling& workspace;
        PreviousApplicationRestorer& previousApplication;
        /// Width of a compact wing's label text.
        std::function<qreal(const QString&)> measureCompactWingText;
        /// Brings the media coordinator up to date.
        std::function<void()> syncMedia;
        /// The capture confirmation shows in the notch.
        std::function<bool()> showsCaptureSavedInNotch;
        /// A quick capture is open in the notch.
        std::function<bool()> isCaptureOpenInNotch;
        /// Ends the capture confirmation.
        std::function<void()> clearCaptureSaved;
        /// Closes a capture open in the notch, discarding its draft; answers
        /// whether one was open there.
        std::function<bool()> closeNotchCapture;
        /// Drops the waits of the hover.
        std::function<void()> cancelHoverExpansion;
        std::function<void()> cancelHoverCollapse;
        /// Brings Apple Music's poll loop in line, reading it at once with true.
        std::function<void(bool refreshNow)> updateAppleMusicPolling;
        /// Shows the main window, when there is one to show.
        std::function<void()> presentMainWindow;
    };

    explicit NotchPresentationController(Collaborators collaborators, QObject* parent = nullptr);

    /// The notch panel, once there is one.
    NotchPanelPresenting* panel() const { return m_panel.get(); }
    /// Takes the panel and tells it whether Lirva is hidden.
    void setPanel(std::shared_ptr<NotchPanelPresenting> panel);
    /// Lets the panel go; while it closes, there is none.
    void releasePanel();
    /// The panel has a screen to show on.
    bool hasScreen() const;

    NotchPresentation presentation() const { return m_presentation; }
    const std::optional<ExpandedNotchTab>& selectedTab() const { return m_selectedTab; }
    bool isHidden() const { return m_isHidden; }
    /// The focus tab gives the keyboard to its setup field when it shows.
    bool shouldAutofocusFocusSetup() const { return m_shouldAutofocusFocusSetup; }
    /// A text field of the notch holds the keyboard.
    bool isTextEntryActive() const { return m_isTextEntryActive; }

    void setSelectedTab(const std::optional<ExpandedNotchTab>& value);
    void setShouldAutofocusFocusSetup(bool value);
    void setTextEntryActive(bool value);

    /// Recomputes the presentation, stores it and hands it to the panel,
    /// also when it did not change.
    void refresh();
    QSizeF contentSize(NotchPresentation presentation) const;
    qreal wingWidth(NotchPresentation presentation) const;
    void recordMeasuredHeight(qreal height, NotchPresentation presentation);
    /// The tab the notch opens on.
    ExpandedNotchTab defaultTab() const;

    void expand(bool makeKey);
    /// What `expand(false)` does, for the hover: no keyboard, nothing
    /// remembered, its waits left alone.
    void expandForHover();
    void selectTab(ExpandedNotchTab tab, bool makeKey);
    void showFocusTab();
    void collapse();
    void hide();
    void revealIfHidden();
    void startMeetingNotes();
    /// Reveals Lirva, shows the main window and brings this application forward.
    void showMainWindow();

signals:
    void presentationChanged();
    void selectedTabChanged();
    void hiddenChanged();
    void shouldAutofocusFocusSetupChanged();
    void textEntryActiveChanged();

private:
    NotchPresentation compute() const;
    bool isFocusActive() const;
    QString remainingFocusTimeText() const;
    void makePanelKey();
    void setPresentation(NotchPresentation value);
    void setHidden(bool value);

    Collaborators m_collaborators;
    std::shared_ptr<NotchPanelPresenting> m_panel;
    NotchPresentation m_presentation = NotchPresentation::idleTarget;
    std::optional<ExpandedNotchTab> m_selectedTab;
    bool m_isHidden = false;
    bool m_shouldAutofocusFocusSetup = false;
    bool m_isTextEntryActive = false;
    std::map<NotchPresentation, qreal> m_measuredContentHeights;
};

}  // namespace lirva
