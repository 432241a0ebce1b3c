#include "Window/Views/SettingsSaveNotice.hpp"

#include "App/AppPreferences.hpp"
#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/SymbolView.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>

namespace lirva {

SettingsSaveNotice::SettingsSaveNotice(AppPreferences& preferences, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("settingsSaveProblem"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 14, TextRole::destructive, this), 0,
                   Qt::AlignTop);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("settingsSaveProblemMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The sentence names files and folders: it can be copied.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    WindowStyle::apply(m_message, TextStyle::caption, TextRole::destructive);
    row->addWidget(m_message, 1, Qt::AlignTop);

    // A notification, which the desktop's screen readers speak as it shows.
    AccessibleControl::describe(this, QAccessible::Notification);

    connect(&m_preferences, &AppPreferences::settingsSaveProblemChanged, this, &SettingsSaveNotice::refresh);
    refresh();
}

QString SettingsSaveNotice::text() const
{
    return m_message->text();
}

void SettingsSaveNotice::refresh()
{
    const QString text = m_preferences.settingsSaveProblem().value_or(QString());
    const bool wasShown = isVisible();
    const bool newReason = text != m_message->text();
    m_message->setText(text);
    setAccessibleName(text);
    setVisible(!text.isEmpty());
    if (isVisible() && (newReason || !wasShown)) {
        announce(wasShown);
    }
}

void SettingsSaveNotice::announce(bool wasShown)
{
    // The desktop's bridge passes on no alert: it speaks a notification as
    // it shows, so a notice shown already shows anew with its new reason.
    // One that just appeared has been shown by Qt.
    if (wasShown) {
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace lirva
