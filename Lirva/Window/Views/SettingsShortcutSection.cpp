/*
 * Shows the state of the global shortcut and lets the user try to register it again. The state
 * lives in the app controller: retryShortcut writes it there, the controller's change signal calls
 * refresh, and refresh derives the sentence, the spinner, the note and the button from it.
 */
#include "Window/Views/SettingsShortcutSection.hpp"

#include "App/AppController.hpp"
#include "Window/Views/SettingsStatusRow.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QLabel>

namespace lirva {

// A registered shortcut is looked for first and unavailability second; what is left counts as
// still checking. A status that is neither therefore reads as a check in progress, not as a
// failure.
QString SettingsShortcutSection::statusText(const GlobalShortcutStatus& status)
{
    if (const GlobalShortcut* shortcut = status.shortcut()) {
        return QStringLiteral("Quick Capture is available with %1.").arg(shortcut->displayName);
    }
    if (status.isUnavailable()) {
        return QStringLiteral("Quick Capture could not be enabled. Use Capture Thought from the tray menu instead.");
    }
    return QStringLiteral("Checking the Quick Capture shortcut…");
}

SettingsShortcutSection::SettingsShortcutSection(AppController& appController, QWidget* parent)
    : SettingsSection(QStringLiteral("Quick Capture Shortcut"), parent)
    , m_appController(appController)
{
    setObjectName(QStringLiteral("settingsShortcutSection"));
    m_status = new SettingsStatusRow(QStringLiteral("settingsShortcutStatus"), this);
    addRow(m_status);

    m_note = new QLabel(
        QStringLiteral("The shortcut needs an X11 session and works only while no other program holds "
                       "Ctrl+Alt+Super+C."),
        this);
    m_note->setObjectName(QStringLiteral("settingsShortcutNote"));
    m_note->setWordWrap(true);
    WindowStyle::apply(m_note, TextStyle::caption, TextRole::secondary);
    addRow(m_note);

    m_retry = new WindowButton(QStringLiteral("Retry Shortcut"), WindowButton::Kind::bordered, this);
    m_retry->setObjectName(QStringLiteral("settingsRetryShortcutButton"));
    m_retry->setControlSize(WindowButton::ControlSize::small);
    connect(m_retry, &QAbstractButton::clicked, this, &SettingsShortcutSection::retryShortcut);
    addRow(m_retry);
    // Retry shows only with the status and the note that say why.
    WindowStyle::setScrollCaptions(m_retry, {m_status, m_note});

    connect(&m_appController, &AppController::shortcutStatusChanged, this, &SettingsShortcutSection::refresh);
    refresh();
}

void SettingsShortcutSection::retryShortcut()
{
    // Going through inactive first drops the old failure, so the row is back in its checking state
    // before the attempt. The order matters: registerShortcut returns the outcome, which must be
    // the last status set, or the row would stay at checking.
    m_appController.setShortcutStatus(GlobalShortcutStatus::inactive());
    m_appController.setShortcutStatus(m_appController.shortcutController().registerShortcut());
}

void SettingsShortcutSection::refresh()
{
    const GlobalShortcutStatus& status = m_appController.shortcutStatus();
    // Inactive is the state that turns the spinner. The note and the button depend on unavailable
    // alone, so both are hidden while checking and once the shortcut works.
    m_status->setStatus(statusText(status), status.isInactive());
    m_note->setVisible(status.isUnavailable());
    m_retry->setVisible(status.isUnavailable());
}

}  // namespace lirva
