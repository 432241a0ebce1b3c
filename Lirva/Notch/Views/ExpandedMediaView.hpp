#pragma once

#include <QWidget>

namespace lirva {

class AppController;

/// The media tab while a source plays: the title, the artist and the three
/// transport buttons.
class ExpandedMediaView : public QWidget {
    Q_OBJECT

public:
    explicit ExpandedMediaView(AppController& appController, QWidget* parent = nullptr);
};

}  // namespace lirva
