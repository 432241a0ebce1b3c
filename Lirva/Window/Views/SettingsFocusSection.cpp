/*
 * Lets the user choose the default focus duration and edit the presets, with the preferences as
 * the one place the values are kept. The picker and the steppers send a user's change to the app
 * controller; the preferences' change signals lead to refresh(), which rewrites the controls from
 * the stored values. Whether the choice is a preset or "Custom" is not stored but worked out by
 * comparing the default with the presets. Because refresh() writes to the same controls that
 * report changes, it holds back the steppers' signals, and the picker is heard only through
 * activated.
 */
#include "Window/Views/SettingsFocusSection.hpp"

#include "App/AppController.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ScrollWheelGuard.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lirva {
namespace {

/// The backing of a preset chip: the quaternary fill in a rounded rectangle.
class PresetChip : public QWidget {
public:
    explicit PresetChip(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(shape, WindowStyle::color(palette(), TextRole::quaternary));
    }
};

// Used for the preset steppers and the custom one, so they share one range. The range is set
// before the caller connects valueChanged, so a start value moved into the range is not taken for
// a user's change.
QSpinBox* makeMinutesStepper(QWidget* parent)
{
    auto* stepper = new QSpinBox(parent);
    stepper->setRange(AppPreferences::minimumFocusMinutes, AppPreferences::maximumFocusMinutes);
    stepper->setSingleStep(1);
    // A typed value counts once it is confirmed, not at each digit.
    stepper->setKeyboardTracking(false);
    stepper->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stepper->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Also sets the focus policy to a click or the keyboard, so a wheel turn cannot give the
    // stepper the focus.
    ScrollWheelGuard::install(stepper);
    AccessibleControl::describe(stepper, QAccessible::SpinBox);
    return stepper;
}

QString customLabelText(qint64 minutes)
{
    return QStringLiteral("Default custom duration: %1 minutes").arg(minutes);
}

}  // namespace

// With three presets at least two of these five are left over, so the search in
// setDefaultDurationChoice() finds one.
const QList<qint64>& SettingsFocusSection::customDurationCandidates()
{
    static const QList<qint64> candidates{30, 35, 40, 45, 60};
    return candidates;
}

SettingsFocusSection::SettingsFocusSection(AppController& appController, QWidget* parent)
    : SettingsSection(QStringLiteral("Focus"), parent)
    , m_appController(appController)
{
    setObjectName(QStringLiteral("settingsFocusSection"));

    // 1. The default duration.
    auto* pickerRow = new QWidget(this);
    auto* pickerLayout = new QHBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(10);
    auto* pickerLabel = new QLabel(QStringLiteral("Default duration"), pickerRow);
    WindowStyle::apply(pickerLabel, TextStyle::body);
    pickerLayout->addWidget(pickerLabel);
    m_picker = new QComboBox(pickerRow);
    m_picker->setObjectName(QStringLiteral("settingsDefaultDurationPicker"));
    m_picker->setAccessibleName(QStringLiteral("Default duration"));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickerLabel->setBuddy(m_picker);
    ScrollWheelGuard::install(m_picker);
    AccessibleControl::describe(m_picker, QAccessible::ComboBox);
    pickerLayout->addWidget(m_picker);
    pickerLayout->addStretch(1);
    // activated comes only from a user's choice, not from setCurrentIndex() in refresh(). An entry
    // without data is "Custom" and is passed on as no value.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QVariant minutes = m_picker->itemData(index);
        setDefaultDurationChoice(minutes.isValid() ? DefaultDurationChoice(minutes.toLongLong()) : std::nullopt);
    });
    addRow(pickerRow);

    // 2. The presets.
    auto* presets = new QWidget(this);
    auto* presetsLayout = new QVBoxLayout(presets);
    presetsLayout->setContentsMargins(0, 0, 0, 0);
    presetsLayout->setSpacing(8);
    auto* presetsTitle = new QLabel(QStringLiteral("Duration presets"), presets);
    WindowStyle::apply(presetsTitle, TextStyle::body);
    presetsLayout->addWidget(presetsTitle);
    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    // In rising order, since makePresetChip() appends each stepper and its place in
    // m_presetSteppers has to equal its preset's position.
    for (int position = 0; position < 3; ++position) {
        chips->addWidget(makePresetChip(position));
    }
    chips->addStretch(1);
    presetsLayout->addLayout(chips);
    addRow(presets);

    // 3. The custom default, only while the choice is "Custom".
    m_customRow = new QWidget(this);
    auto* customLayout = new QHBoxLayout(m_customRow);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->setSpacing(10);
    m_customLabel = new QLabel(m_customRow);
    m_customLabel->setObjectName(QStringLiteral("settingsDefaultCustomMinutesLabel"));
    WindowStyle::apply(m_customLabel, TextStyle::body);
    customLayout->addWidget(m_customLabel);
    m_customStepper = makeMinutesStepper(m_customRow);
    m_customStepper->setObjectName(QStringLiteral("settingsDefaultCustomMinutesStepper"));
    customLayout->addWidget(m_customStepper);
    customLayout->addStretch(1);
    connect(m_customStepper, &QSpinBox::valueChanged, this,
            [this](int minutes) { m_appController.setDefaultFocusMinutes(minutes); });
    addRow(m_customRow);

    // 4. The note.
    auto* note = new QLabel(
        QStringLiteral("The default is used for new focus setup and never replaces an active or restored session."), this);
    note->setWordWrap(true);
    WindowStyle::apply(note, TextStyle::caption, TextRole::secondary);
    addRow(note);
    // The note is about the default the picker and the custom minutes set.
    WindowStyle::setScrollCaptions(m_picker, {note});
    WindowStyle::setScrollCaptions(m_customStepper, {note});

    AppPreferences& preferences = m_appController.preferences();
    // The presets matter here too: with a default of 25, changing the preset 25 to 20 can turn the
    // choice into "Custom" even if the default stays.
    connect(&preferences, &AppPreferences::focusPresetMinutesChanged, this, &SettingsFocusSection::refresh);
    connect(&preferences, &AppPreferences::defaultFocusMinutesChanged, this, &SettingsFocusSection::refresh);
    refresh();
}

// Builds one stepper with its unit and ties it to a preset. The position counts from 0 in the code
// and from 1 in the object and accessible names, so position 0 is "Preset 1".
QWidget* SettingsFocusSection::makePresetChip(int position)
{
    auto* chip = new PresetChip(this);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->setSpacing(4);
    QSpinBox* stepper = makeMinutesStepper(chip);
    stepper->setObjectName(QStringLiteral("settingsFocusPreset%1Stepper").arg(position + 1));
    stepper->setAccessibleName(QStringLiteral("Preset %1").arg(position + 1));
    stepper->setMinimumWidth(64);
    layout->addWidget(stepper);
    auto* unit = new QLabel(QStringLiteral("min"), chip);
    WindowStyle::apply(unit, TextStyle::body, TextRole::secondary);
    layout->addWidget(unit);
    connect(stepper, &QSpinBox::valueChanged, this,
            [this, position](int minutes) { m_appController.updateFocusPreset(minutes, position); });
    m_presetSteppers.push_back(stepper);
    return chip;
}

SettingsFocusSection::DefaultDurationChoice SettingsFocusSection::defaultDurationChoice() const
{
    const AppPreferences& preferences = m_appController.preferences();
    const qint64 minutes = preferences.defaultFocusMinutes();
    if (preferences.focusPresetMinutes().contains(minutes)) {
        return minutes;
    }
    return std::nullopt;
}

// A preset's minutes become the default as they are. For "Custom" the default has to differ from
// every preset, or defaultDurationChoice() would read it as a preset again: with presets 25, 30
// and 45 and a default of 25, 30 is skipped and 35 is taken. A default that is already no preset
// is kept.
void SettingsFocusSection::setDefaultDurationChoice(const DefaultDurationChoice& choice)
{
    if (choice) {
        m_appController.setDefaultFocusMinutes(*choice);
        refresh();
        return;
    }
    const QList<qint64>& presets = m_appController.preferences().focusPresetMinutes();
    if (presets.contains(m_appController.preferences().defaultFocusMinutes())) {
        for (const qint64 candidate : customDurationCandidates()) {
            if (!presets.contains(candidate)) {
                m_appController.setDefaultFocusMinutes(candidate);
                break;
            }
        }
    }
    // Run even when nothing was written: if every candidate is a preset, the default stays, and
    // the picker has to go back from "Custom" to the entry the default equals.
    refresh();
}

// Presets 15, 25 and 50 with a default of 25 give four entries, entry 1 current and the custom row
// hidden; a default of 40 selects entry 3, "Custom", and shows the row.
void SettingsFocusSection::refresh()
{
    const AppPreferences& preferences = m_appController.preferences();
    const QList<qint64>& presets = preferences.focusPresetMinutes();
    const DefaultDurationChoice choice = defaultDurationChoice();
    // The entries change in place, so the list assistive technology reads
    // stays the same list. Only a choice of the user's ("activated") writes
    // the preferences: the picker's own signals run and tell of the change.
    const int entries = static_cast<int>(presets.size()) + 1;
    while (m_picker->count() > entries) {
        m_picker->removeItem(m_picker->count() - 1);
    }
    while (m_picker->count() < entries) {
        m_picker->addItem(QString());
    }
    for (int index = 0; index < entries - 1; ++index) {
        const qint64 minutes = presets.at(index);
        m_picker->setItemText(index, QStringLiteral("%1 minutes").arg(minutes));
        m_picker->setItemData(index, QVariant::fromValue(minutes));
    }
    m_picker->setItemText(entries - 1, QStringLiteral("Custom"));
    m_picker->setItemData(entries - 1, QVariant());
    // Where two presets are equal, the first is selected.
    m_picker->setCurrentIndex(choice ? static_cast<int>(presets.indexOf(*choice)) : entries - 1);
    for (std::size_t position = 0; position < m_presetSteppers.size(); ++position) {
        // Without the blocker, a changed value would emit valueChanged and write the preset back
        // from inside the refresh, also when the stepper had to bound it to its range.
        const QSignalBlocker blocker(m_presetSteppers[position]);
        // value() gives 0 for a position beyond the list, so fewer presets than steppers is no
        // out-of-range access.
        m_presetSteppers[position]->setValue(static_cast<int>(presets.value(static_cast<qsizetype>(position))));
    }
    const qint64 minutes = preferences.defaultFocusMinutes();
    {
        const QSignalBlocker blocker(m_customStepper);
        m_customStepper->setValue(static_cast<int>(minutes));
    }
    m_customLabel->setText(customLabelText(minutes));
    m_customStepper->setAccessibleName(customLabelText(minutes));
    m_customRow->setVisible(!choice.has_value());
}

}  // namespace lirva
