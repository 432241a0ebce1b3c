#pragma once

#include "Notch/Views/NotchedCompactRow.hpp"

#include <QPointer>

namespace lirva {

class AppController;
class CompactWingText;
class RecordingElapsedLabel;
class SymbolView;

/// The notch at rest while meeting notes are recorded, around a camera
/// notch: the dot and the elapsed time in the wing left of it; in the wing
/// right of it the focus countdown while a session runs or is paused, else
/// a waveform, or a warning while the audio cannot be saved. Each wing is a button that expands the notch and gives the
/// panel the keyboard; the centre takes no clicks.
class NotchedCompactRecordingView : public NotchedCompactRow {
    Q_OBJECT

public:
    NotchedCompactRecordingView(AppController& appController, qreal leftWingWidth, qreal reservedCenterWidth,
                                qreal rightWingWidth, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<AppController> m_appController;
    RecordingElapsedLabel* m_elapsed = nullptr;
    CompactWingText* m_countdown = nullptr;
    SymbolView* m_waveform = nullptr;
};

}  // namespace lirva
