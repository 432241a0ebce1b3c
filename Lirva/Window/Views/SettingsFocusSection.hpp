#pragma once

#include "Window/Views/SettingsSection.hpp"

#include <QList>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QSpinBox;

namespace lirva {

class AppController;

/// The "Focus" group of the Settings page: the default duration (one of the
/// three presets, or a custom length with its own stepper) and a stepper
/// for each preset.
class SettingsFocusSection : public SettingsSection {
    Q_OBJECT

public:
    /// Tried in order when "Custom" is chosen while the default is a preset:
    /// the first that is not a preset becomes the default.
    static const QList<qint64>& customDurationCandidates();

    /// The picker's choice: a preset's minutes, or none for "Custom".
    using DefaultDurationChoice = std::optional<qint64>;

    explicit SettingsFocusSection(AppController& appController, QWidget* parent = nullptr);

    /// Read from the preferences each time: the preset the default equals,
    /// else "Custom".
    DefaultDurationChoice defaultDurationChoice() const;
    void setDefaultDurationChoice(const DefaultDurationChoice& choice);

    QComboBox* picker() const { return m_picker; }
    QSpinBox* presetStepper(int position) const { return m_presetSteppers.at(position); }
    /// Present only while the choice is "Custom".
    QSpinBox* customStepper() const { return m_customStepper; }
    QLabel* customLabel() const { return m_customLabel; }

private:
    void refresh();
    QWidget* makePresetChip(int position);

    AppController& m_appController;
    QComboBox* m_picker;
    std::vector<QSpinBox*> m_presetSteppers;
    QWidget* m_customRow;
    QLabel* m_customLabel;
    QSpinBox* m_customStepper;
};

}  // namespace lirva
