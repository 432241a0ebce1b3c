#pragma once

#include <QWidget>

namespace lirva {

class AppController;

/// The media tab while nothing plays: which music sources are switched on,
/// and a switch for Apple Music.
class MediaUnavailableView : public QWidget {
    Q_OBJECT

public:
    explicit MediaUnavailableView(AppController& appController, QWidget* parent = nullptr);
};

}  // namespace lirva
