#pragma once

#include <QWidget>

class QVBoxLayout;

namespace lirva {

/// The Settings page of the main window: its header, over the settings
/// sections.
class MainWindowSettingsPage : public QWidget {
    Q_OBJECT

public:
    explicit MainWindowSettingsPage(QWidget* parent = nullptr);

    /// Where the settings sections go, under the header.
    QVBoxLayout* sectionsLayout() const { return m_sections; }

private:
    QVBoxLayout* m_sections;
};

}  // namespace lirva
