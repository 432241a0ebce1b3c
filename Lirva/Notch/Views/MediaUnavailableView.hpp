#pragma once

#include <QWidget>

namespace lirva {

class AppController;

/// The media tab while no source is active: the music-services hub, with its
/// heading, aligned to the leading edge, so that Apple Music and YouTube
/// Music can be set up or repaired from the notch.
class MediaUnavailableView : public QWidget {
    Q_OBJECT

public:
    explicit MediaUnavailableView(AppController& appController, QWidget* parent = nullptr);
};

}  // namespace lirva
