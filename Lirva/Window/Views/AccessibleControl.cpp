#include "Window/Views/AccessibleControl.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QWidget>

namespace lirva {
namespace {

constexpr const char* roleProperty = "accessibilityRole";
constexpr const char* valueProperty = "accessibilityValue";

bool isTab(QAccessible::Role role)
{
    return role == QAccessible::PageTab || role == QAccessible::ListItem;
}

class AccessibleElement : public QAccessibleWidget {
public:
    explicit AccessibleElement(QWidget* widget)
        : QAccessibleWidget(widget)
    {
    }

    QAccessible::Role role() const override
    {
        return static_cast<QAccessible::Role>(widget()->property(roleProperty).toInt());
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name: {
            QString name = widget()->accessibleName();
            if (name.isEmpty()) {
                if (const auto* label = qobject_cast<const QLabel*>(widget())) {
                    name = label->text();
                } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget())) {
                    name = button->text();
                }
            }
            return name;
        }
        case QAccessible::Value:
            return AccessibleControl::value(widget());
        case QAccessible::Description: {
            // The value goes before a tooltip, which mostly repeats the name.
            const QString value = AccessibleControl::value(widget());
            if (widget()->accessibleDescription().isEmpty() && !readsState() && !value.isEmpty()) {
                return value;
            }
            return QAccessibleWidget::text(kind);
        }
        default:
            return QAccessibleWidget::text(kind);
        }
    }

protected:
    /// Whether the checked state already says what the value would (a
    /// switch's "1").
    bool readsState() const { return role() == QAccessible::CheckBox || role() == QAccessible::RadioButton; }
};

class AccessibleButton : public AccessibleElement {
public:
    explicit AccessibleButton(QAbstractButton* button)
        : AccessibleElement(button)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleElement::state();
        const QAbstractButton* control = button();
        if (control->isCheckable()) {
            if (isTab(role())) {
                state.selectable = true;
                state.selected = control->isChecked();
            } else {
                state.checkable = true;
                state.checked = control->isChecked();
            }
        }
        state.pressed = control->isDown();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled()) {
            if (button()->isCheckable() && !isTab(role())) {
                names << toggleAction();
            }
            names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == pressAction() || action == toggleAction()) {
            // The same path as the pointer and the keyboard: the owner
            // decides what a click changes.
            if (button()->isEnabled()) {
                button()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

/// A picker named by its label, not by its current choice; the choice is
/// its value, and its one child is the list it opens.
class AccessiblePicker : public AccessibleElement {
public:
    explicit AccessiblePicker(QComboBox* picker)
        : AccessibleElement(picker)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) {
            return picker()->currentText();
        }
        if (kind == QAccessible::Description) {
            return QAccessibleWidget::text(kind);
        }
        return AccessibleElement::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleElement::state();
        state.hasPopup = true;
        state.expandable = true;
        state.expanded = picker()->view()->isVisible();
        state.collapsed = !state.expanded;
        return state;
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(picker()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == picker()->view() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (picker()->isEnabled()) {
            names << showMenuAction() << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction()) {
            if (!picker()->isEnabled()) {
                return;
            }
            if (picker()->view()->isVisible()) {
                picker()->hidePopup();
            } else {
                picker()->showPopup();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* picker() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* makeInterface(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return new AccessibleButton(button);
    }
    if (auto* picker = qobject_cast<QComboBox*>(widget)) {
        return new AccessiblePicker(picker);
    }
    return new AccessibleElement(widget);
}

/// Serves widgets of Lirva's own classes: their class names come before
/// Qt's when an interface is looked for, so Qt's own never answers first.
QAccessibleInterface* lirvaControls(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->property(roleProperty).isValid()) {
        return nullptr;
    }
    return makeInterface(widget);
}

}  // namespace

namespace AccessibleControl {

void describe(QWidget* widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(lirvaControls);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, static_cast<int>(role));
    // Qt answers first for its own classes, and may have answered already
    // for a widget that told about its text while being made: such an
    // interface gives way to ours.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
    if (existing && !dynamic_cast<AccessibleElement*>(existing)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
        QAccessible::registerAccessibleInterface(makeInterface(widget));
    }
}

QString value(const QWidget* widget)
{
    return widget->property(valueProperty).toString();
}

void setValue(QWidget* widget, const QString& value)
{
    if (widget->property(valueProperty).toString() == value && widget->property(valueProperty).isValid()) {
        return;
    }
    widget->setProperty(valueProperty, value);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace AccessibleControl

}  // namespace lirva
