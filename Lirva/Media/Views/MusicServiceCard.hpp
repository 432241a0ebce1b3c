#pragma once

#include "MediaSourceID.hpp"

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace lirva {

class ActivitySpinner;
class AppleMusicController;
class SettingsSwitch;

/// The card of one media source: its name and symbol with the switch that
/// turns its controls on (the window's one switch, its title hidden), a
/// status line (with a spinner while a request runs) that always shows every
/// line, then what the caller adds: details under the status and actions
/// last. The music-services hub of the notch
/// and the music section of the Settings page both build their cards from it.
class MusicServiceCard : public QWidget {
    Q_OBJECT

public:
    /// `toggleIdentifier` names the switch; the status line is named after
    /// it, with "Status" in place of a trailing "Toggle".
    MusicServiceCard(MediaSourceID source, const QString& toggleIdentifier, QWidget* parent = nullptr);

    /// "Music player" or "YouTube Music".
    static QString name(MediaSourceID source);
    /// "music.note" or "play.rectangle.fill".
    static QString symbolName(MediaSourceID source);

    /// The local player card's status line for the controller's state;
    /// `loadingText` while a refresh is in flight, whatever the state.
    static QString appleMusicStatus(const AppleMusicController& appleMusic, const QString& loadingText);
    /// What assistive technologies read for a pairing code: "Pairing code "
    /// and its characters one by one, so that each digit is read on its own.
    static QString spokenPairingCode(const QString& code);

    MediaSourceID source() const { return m_source; }

    QString status() const;
    void setStatus(const QString& status);
    bool isLoading() const { return m_isLoading; }
    void setLoading(bool loading);
    /// The switch's state, set without emitting `enabledToggled`.
    bool isServiceEnabled() const;
    void setServiceEnabled(bool enabled);

    /// Adds `widget` under the status line, before the actions.
    void addDetails(QWidget* widget);
    /// Adds `widget` at the end of the card.
    void addActions(QWidget* widget);

    /// A framed card (the default) lies on its own rounded fill, its
    /// content 12 points in from its edges. An unframed one draws no fill
    /// and keeps no padding: its rows stand as the rows of the card it lies
    /// in, its switch at their trailing edge with the other switches there.
    bool isFramed() const { return m_isFramed; }
    void setFramed(bool framed);

    SettingsSwitch* toggle() const { return m_toggle; }
    /// Shown before the status while loading.
    ActivitySpinner* spinner() const { return m_spinner; }

signals:
    /// The user turned the switch.
    void enabledToggled(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MediaSourceID m_source;
    bool m_isLoading = false;
    bool m_isFramed = true;
    SettingsSwitch* m_toggle = nullptr;
    ActivitySpinner* m_spinner = nullptr;
    QLabel* m_status = nullptr;
    QVBoxLayout* m_column = nullptr;
    int m_detailsEnd = 0;
};

}  // namespace lirva
