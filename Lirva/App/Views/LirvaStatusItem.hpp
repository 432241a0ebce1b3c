#pragma once

#include <QSystemTrayIcon>

namespace lirva {

class AppController;

/// The tray icon, standing in for the menu-bar extra: "timer", or
/// "record.circle" while a meeting is recorded, labelled "Lirva" or "Lirva,
/// recording meeting notes". The symbol's name and the label are also the
/// `symbolName` and `accessibilityLabel` properties; the label is the tooltip.
class LirvaStatusItem : public QSystemTrayIcon {
    Q_OBJECT

public:
    explicit LirvaStatusItem(AppController& appController, QObject* parent = nullptr);

    /// Follows the meeting recording.
    void refresh();

    /// The tray's symbol, idle or recording: a dark glyph on a light outline,
    /// so it reads on a light panel and a dark one alike.
    static QIcon icon(bool recording);

private:
    AppController& m_appController;
};

}  // namespace lirva
