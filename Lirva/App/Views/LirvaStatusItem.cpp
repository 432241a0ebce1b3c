/*
 * Keeps the tray icon, its tooltip and two dynamic properties in step with whether a meeting is
 * being recorded, by running refresh again on the controller's recordingChanged signal.
 */
#include "App/Views/LirvaStatusItem.hpp"

#include "App/AppController.hpp"

#include <QIcon>

namespace lirva {

LirvaStatusItem::LirvaStatusItem(AppController& appController, QObject* parent)
    : QSystemTrayIcon(parent)
    , m_appController(appController)
{
    connect(&appController, &AppController::recordingChanged, this, &LirvaStatusItem::refresh);
    // The signal reports later changes, so the first icon and label have to be set here.
    refresh();
}

void LirvaStatusItem::refresh()
{
    const bool recording = m_appController.meetings().isRecording();
    const QString symbol = recording ? QStringLiteral("record.circle") : QStringLiteral("timer");
    const QString label = recording ? QStringLiteral("Lirva, recording meeting notes") : QStringLiteral("Lirva");
    setIcon(icon(recording));
    // The class declares no such property, so setProperty creates it as a dynamic one.
    setProperty("symbolName", symbol);
    setProperty("accessibilityLabel", label);
    setToolTip(label);
}

QIcon LirvaStatusItem::icon(bool recording)
{
    // The application's own resources hold the tray's symbols.
    return QIcon(recording ? QStringLiteral(":/icons/record.circle.svg") : QStringLiteral(":/icons/timer.svg"));
}

}  // namespace lirva
