#pragma once

#include <QWidget>

class QLabel;

namespace lirva {

class AppPreferences;

/// The Settings page's one word on settings that cannot be saved: a warning
/// symbol and the preferences' sentence (what happened, what the user can
/// do), shown only while the last write of the settings failed. One notice
/// however many writes fail; it goes once a write succeeds. The page keeps
/// it in sight below its scrolled groups (see SettingsView). Assistive
/// technology reads it as one notification named by its sentence, announced
/// as it appears on the shown page and again whenever its sentence changes
/// while it shows.
class SettingsSaveNotice : public QWidget {
    Q_OBJECT

public:
    explicit SettingsSaveNotice(AppPreferences& preferences, QWidget* parent = nullptr);

    /// The sentence shown; empty while there is none.
    QString text() const;

private:
    void refresh();
    /// Tells assistive technology the notice's sentence, as an alert and as
    /// the notification it is; `wasShown` when it showed already.
    void announce(bool wasShown);

    AppPreferences& m_preferences;
    QLabel* m_message;
};

}  // namespace lirva
