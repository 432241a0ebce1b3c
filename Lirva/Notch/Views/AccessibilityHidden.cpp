/*
 * Marks widgets with a dynamic property and installs a factory that gives marked widgets an
 * accessible interface without role, text or children. Qt keeps the interface it has once created
 * for an object, so a mark set after that comes too late.
 */
#include "Notch/Views/AccessibilityHidden.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace lirva {
namespace {

const char* hiddenProperty = "accessibilityHidden";

/// The interface of a hidden widget: there, so that its parent's children
/// stay consistent, but invisible and without text.
class HiddenAccessibleWidget : public QAccessibleWidget {
public:
    explicit HiddenAccessibleWidget(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::NoRole)
    {
    }

    QAccessible::State state() const override
    {
        // Starts from the widget's real state, so that flags other than these two are kept.
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

QAccessibleInterface* hiddenWidgetFactory(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && object->property(hiddenProperty).toBool()) {
        return new HiddenAccessibleWidget(static_cast<QWidget*>(object));
    }
    // Null tells Qt to go on looking, so unmarked widgets keep their usual interface.
    return nullptr;
}

}  // namespace

void hideFromAccessibility(QWidget* widget)
{
    // The static initialiser runs once, so the factory is installed a single time however many
    // widgets are hidden.
    static const bool installed = [] {
        QAccessible::installFactory(hiddenWidgetFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(hiddenProperty, true);
}

bool isHiddenFromAccessibility(const QWidget* widget)
{
    return widget->property(hiddenProperty).toBool();
}

}  // namespace lirva
