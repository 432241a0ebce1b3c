#include "App/Views/LirvaStatusItem.hpp"

#include "App/AppController.hpp"

#include <QIcon>

namespace lirva {

LirvaStatusItem::LirvaStatusItem(AppController& appController, QObject* parent)
    : QSystemTrayIcon(parent)
    , m_appController(appController)
{
    connect(&appController, &AppController::recordingChanged, this, &LirvaStatusItem::refresh);
    refresh();
}

void LirvaStatusItem::refresh()
{
    const bool recording = m_appController.meetings().isRecording();
    const QString symbol = recording ? QStringLiteral("record.circle") : QStringLiteral("timer");
    const QString label = recording ? QStringLiteral("Lirva, recording meeting notes") : QStringLiteral("Lirva");
    // The application's own resources hold the tray's symbols.
    setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(symbol)));
    setProperty("symbolName", symbol);
    setProperty("accessibilityLabel", label);
    setToolTip(label);
}

}  // namespace lirva
