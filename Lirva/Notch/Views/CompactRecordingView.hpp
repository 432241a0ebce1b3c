#pragma once

#include "Notch/Views/NotchCompactButton.hpp"

#include <QPointer>

#include <optional>

class QLabel;

namespace lirva {

class AppController;
class ElidedLabel;
class RecordingElapsedLabel;
class SymbolView;

/// The notch at rest while meeting notes are recorded, as one strip: the
/// dot with the elapsed time, a warning while the audio cannot be saved,
/// the recorded application's name and, while a focus session runs or is
/// paused, its countdown. A click anywhere expands the notch and gives the
/// panel the keyboard.
class CompactRecordingView : public NotchCompactButton {
    Q_OBJECT

public:
    explicit CompactRecordingView(AppController& appController, QWidget* parent = nullptr);

    /// The strip's accessibility value: "Recording " and the source, the
    /// elapsed text, the notice about saving when there is one and, with a
    /// countdown, "Focus <countdown> remaining", joined with ", ".
    static QString accessibilityValue(const QString& sourceName, const QString& elapsed,
                                      const std::optional<QString>& countdown,
                                      const std::optional<QString>& notice = std::nullopt);

private:
    void refresh();

    QPointer<AppController> m_appController;
    RecordingElapsedLabel* m_elapsed = nullptr;
    ElidedLabel* m_source = nullptr;
    SymbolView* m_warning = nullptr;
    QLabel* m_countdown = nullptr;
};

}  // namespace lirva
