#include "Notch/Views/ExpandedTabButton.hpp"

#include "App/AppController.hpp"
#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/SymbolImage.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QPainter>
#include <QPainterPath>

namespace lirva {

ExpandedTabButton::ExpandedTabButton(AppController& appController, ExpandedNotchTab tab, qreal width, qreal height,
                                     QWidget* parent)
    : QAbstractButton(parent)
    , m_appController(&appController)
    , m_tab(tab)
    , m_size(qRound(width), qRound(height))
{
    setObjectName(identifier(tab));
    setToolTip(title(tab));
    setAccessibleName(title(tab));
    setProperty("symbolName", symbolName(tab));
    // Reached by Tab and the arrow keys; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCheckable(true);
    AccessibleControl::describe(this, QAccessible::PageTab);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(m_size);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_appController) {
            m_appController->selectExpandedTab(m_tab, true);
        }
    });
    connect(&appController, &AppController::selectedExpandedTabChanged, this, &ExpandedTabButton::refresh);
    connect(&appController.focusTimer(), &FocusTimerModel::stateChanged, this, &ExpandedTabButton::refresh);
    connect(&appController.media(), &MediaCoordinator::activeChanged, this, &ExpandedTabButton::refresh);
    refresh();
}

QString ExpandedTabButton::title(ExpandedNotchTab tab)
{
    switch (tab) {
    case ExpandedNotchTab::home:
        return QStringLiteral("Home");
    case ExpandedNotchTab::focus:
        return QStringLiteral("Focus");
    case ExpandedNotchTab::media:
        return QStringLiteral("Media");
    }
    return {};
}

QString ExpandedTabButton::symbolName(ExpandedNotchTab tab)
{
    switch (tab) {
    case ExpandedNotchTab::home:
        return QStringLiteral("house.fill");
    case ExpandedNotchTab::focus:
        return QStringLiteral("timer");
    case ExpandedNotchTab::media:
        return QStringLiteral("music.note");
    }
    return {};
}

bool ExpandedTabButton::isSelected() const
{
    if (!m_appController) {
        return m_tab == ExpandedNotchTab::home;
    }
    return m_appController->selectedExpandedTab().value_or(ExpandedNotchTab::home) == m_tab;
}

ExpandedTabButton* ExpandedTabButton::selectedIn(const QWidget* root)
{
    if (!root) {
        return nullptr;
    }
    // Views on their way out are hidden first and do not count.
    for (ExpandedTabButton* button : root->findChildren<ExpandedTabButton*>()) {
        if (button->isSelected() && button->isVisibleTo(root)) {
            return button;
        }
    }
    return nullptr;
}

bool ExpandedTabButton::takeKeyboardToSelected(const QWidget* root)
{
    ExpandedTabButton* button = selectedIn(root);
    if (!button) {
        return false;
    }
    // Set also while the panel is not yet the active window: the panel's
    // keyboard then starts here once the window system hands it over.
    button->setFocus(Qt::OtherFocusReason);
    return true;
}

std::optional<QColor> ExpandedTabButton::activityDotColor() const
{
    if (!m_appController) {
        return std::nullopt;
    }
    switch (m_tab) {
    case ExpandedNotchTab::home:
        return std::nullopt;
    case ExpandedNotchTab::focus: {
        const TimerState state = m_appController->focusTimer().state();
        if (state == TimerState::paused) {
            return ColorPalette::pausedOrange(ColorPalette::Appearance::dark);
        }
        if (state == TimerState::running) {
            return ColorPalette::accent();
        }
        return std::nullopt;
    }
    case ExpandedNotchTab::media:
        if (m_appController->media().active()) {
            return WindowStyle::color(palette(), TextRole::secondary);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void ExpandedTabButton::refresh()
{
    const bool selected = isSelected();
    if (selected != isChecked()) {
        setChecked(selected);
        if (QAccessible::isActive()) {
            QAccessible::State changed;
            changed.selected = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
    setProperty("accessibilityValue", selected ? QStringLiteral("Selected") : QString());
    update();
}

void ExpandedTabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const bool selected = isSelected();
    if (selected) {
        QPainterPath plate;
        plate.addRoundedRect(bounds, 8, 8);
        painter.fillPath(plate, ColorPalette::selectionOverlay());
    }
    if (WindowStyle::showsFocusRing(this)) {
        WindowStyle::paintPanelFocusRing(painter, bounds.adjusted(1, 1, -1, -1), 7);
    }
    const QColor symbolColor = WindowStyle::color(palette(), selected ? TextRole::primary : TextRole::secondary);
    const qreal side = 15;
    SymbolImage::paint(painter, QRectF(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side),
                       symbolName(m_tab), symbolColor);
    if (const auto dot = activityDotColor()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*dot);
        painter.drawEllipse(QRectF(bounds.center().x() - 2, bounds.bottom() - 4 - 3, 4, 4));
    }
}

}  // namespace lirva
