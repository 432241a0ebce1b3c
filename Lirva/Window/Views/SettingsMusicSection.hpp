#pragma once

#include "Media/AppleMusicController.hpp"
#include "Window/Views/SettingsSection.hpp"

class QComboBox;
class QLabel;

namespace lirva {

class AppController;
class MusicServiceCard;
class WindowButton;

/// The "Music" group of the Settings page: a card for the local music player and one for
/// YouTube Music, each with its switch, its state and the actions that state
/// offers (refreshing, the Automation settings, pairing, retrying, approving
/// or forgetting the saved pairing), then the preferred source with its note
/// and the last failed YouTube Music command. It keeps nothing of its own:
/// what it shows follows the media controllers and the coordinator as they
/// change, and each control calls one of their operations.
class SettingsMusicSection : public SettingsSection {
    Q_OBJECT

public:
    /// The help under the YouTube Music card while it is on.
    static const QString youtubeMusicHelp;

    explicit SettingsMusicSection(AppController& appController, QWidget* parent = nullptr);

    MusicServiceCard* appleMusicCard() const { return m_appleMusicCard; }
    MusicServiceCard* youtubeMusicCard() const { return m_youtubeMusicCard; }
    QComboBox* preferredSourcePicker() const { return m_picker; }

private:
    void buildAppleMusicCard();
    void buildYouTubeMusicCard();
    void buildPreferredSource();
    void refresh();
    void refreshAppleMusic();

    AppController& m_appController;

    MusicServiceCard* m_appleMusicCard = nullptr;
    QWidget* m_appleMusicActions = nullptr;
    WindowButton* m_refresh = nullptr;

    MusicServiceCard* m_youtubeMusicCard = nullptr;
    QLabel* m_pairingCode = nullptr;
    QLabel* m_help = nullptr;
    QWidget* m_youtubeMusicActions = nullptr;
    WindowButton* m_authorize = nullptr;
    WindowButton* m_pair = nullptr;
    WindowButton* m_forget = nullptr;

    QComboBox* m_picker = nullptr;
    QLabel* m_commandError = nullptr;
};

}  // namespace lirva
