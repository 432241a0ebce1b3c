#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace lirva {

class AppController;
class MusicServiceCard;

/// The music-services hub: an optional "Music" heading with a line on what
/// to do, a card for the local music player and one for YouTube Music with the switch,
/// state and the actions each state offers, and "Manage music services…",
/// which leads to the Settings page. When it gets less height than it needs,
/// it scrolls. Every value is read from the
/// controllers as they change; the hub keeps no state of its own.
class MusicServicesSetupView : public QWidget {
    Q_OBJECT

public:
    /// With no `manageServicesAction`, "Manage music services…" collapses the
    /// notch and brings the main window forward on its Settings page.
    MusicServicesSetupView(AppController& appController, bool centersText, bool showsHeading,
                           std::function<void()> manageServicesAction = {}, QWidget* parent = nullptr);

    /// The explanation under the heading for the two switches.
    static QString explanation(bool appleMusicEnabled, bool youtubeMusicEnabled);

private:
    void refresh();
    void refreshAppleMusicSwitch();
    void retryAppleMusic();
    void manageServices();

    QPointer<AppController> m_appController;
    std::function<void()> m_manageServicesAction;
    QLabel* m_explanation = nullptr;
    MusicServiceCard* m_appleMusicCard = nullptr;
    QWidget* m_appleMusicRefresh = nullptr;
    QWidget* m_appleMusicDenied = nullptr;
    MusicServiceCard* m_youtubeMusicCard = nullptr;
    QLabel* m_pairingCode = nullptr;
    QWidget* m_youtubeMusicActions = nullptr;
    QWidget* m_youtubeMusicPair = nullptr;
};

}  // namespace lirva
