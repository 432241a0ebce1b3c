#pragma once

#include "DesktopSettings/DesktopSettingsOpening.hpp"

#include <QWidget>

#include <map>
#include <memory>

class QCheckBox;
class QLabel;

namespace lirva {

class ActivitySpinner;
class ConfirmationDialog;
class MeetingNotesConsentSheet;
class MeetingNotesController;
class SettingsSwitch;
class WindowButton;

/// The meeting-notes settings: the switch that turns the feature on (after
/// a one-time consent sheet), the state of the two audio permissions, the
/// speech model and the notes model with the action each state offers, the
/// call-prompt, auto-stop and call-application choices, deleting every
/// meeting, and the controller's last error. Without the meeting engine it
/// is one line saying what the feature needs.
///
/// Each control calls one operation of the controller or assigns one of its
/// preferences; the page shows what they hold afterwards.
class MeetingNotesSettingsView : public QWidget {
    Q_OBJECT

public:
    explicit MeetingNotesSettingsView(MeetingNotesController& controller, QWidget* parent = nullptr);

    /// What opens the desktop's sound settings from a denied permission (by
    /// default its settings program, when one is installed).
    void setDesktopSettings(std::shared_ptr<DesktopSettingsOpening> desktopSettings);

    /// Open while asking for consent; none otherwise.
    MeetingNotesConsentSheet* consentSheet() const { return m_consentSheet; }
    /// Open while asking before deleting every meeting; none otherwise.
    ConfirmationDialog* deleteAllConfirmation() const { return m_deleteAllConfirmation; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    class StatusRow;

    void buildSupported();
    void refresh();
    /// The switch's new value: off disables at once; on asks for consent
    /// the first time, else enables.
    void setEnabledRequested(bool on);
    void presentConsent();
    void confirmDeleteAll();

    MeetingNotesController& m_controller;
    std::shared_ptr<DesktopSettingsOpening> m_desktopSettings;
    SettingsSwitch* m_enableToggle = nullptr;
    ActivitySpinner* m_preparing = nullptr;
    QWidget* m_details = nullptr;
    StatusRow* m_microphone = nullptr;
    StatusRow* m_systemAudio = nullptr;
    StatusRow* m_speechModel = nullptr;
    StatusRow* m_notesModel = nullptr;
    SettingsSwitch* m_suggestToggle = nullptr;
    QWidget* m_callApps = nullptr;
    std::map<QString, QCheckBox*> m_callAppToggles;
    SettingsSwitch* m_autoStopToggle = nullptr;
    QLabel* m_error = nullptr;
    MeetingNotesConsentSheet* m_consentSheet = nullptr;
    ConfirmationDialog* m_deleteAllConfirmation = nullptr;
};

}  // namespace lirva
