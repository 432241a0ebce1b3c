#include "Window/Views/AccessibleControl.hpp"

#include "Window/Views/KeyboardFollower.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QValidator>
#include <QWidget>

#include <functional>
#include <utility>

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
            return value();
        case QAccessible::Description:
            return description();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    void doAction(const QString& action) override
    {
        // Asked for the keyboard it holds already, the control takes it
        // again without a move anyone hears of; the page it is on is told
        // of the request all the same.
        const bool heldAlready = action == setFocusAction() && widget()->hasFocus();
        QAccessibleWidget::doAction(action);
        if (heldAlready) {
            KeyboardFollower::keyboardRequestedAgain(widget());
        }
    }

protected:
    virtual QString value() const { return AccessibleControl::value(widget()); }

    /// What the element says after its name and role when it has no
    /// description of its own: its value, unless its state already says it.
    virtual QString impliedDescription() const { return readsState() ? QString() : value(); }

    /// Its own description, else the implied one, else its help text; help
    /// that repeats the name says nothing more, and would be read twice.
    virtual QString description() const
    {
        const QString own = widget()->accessibleDescription();
        if (!own.isEmpty()) {
            return own;
        }
        const QString implied = impliedDescription();
        if (!implied.isEmpty()) {
            return implied;
        }
        const QString help = widget()->toolTip();
        return help == text(QAccessible::Name) ? QString() : help;
    }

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
        if (const auto* push = qobject_cast<const QPushButton*>(control)) {
            state.defaultButton = push->isDefault();
        }
        return state;
    }

protected:
    /// A selected tab reads "selected" by its state: a value that only says
    /// so again is no description, or the word is read twice.
    QString impliedDescription() const override
    {
        const QString implied = AccessibleElement::impliedDescription();
        if (isTab(role()) && button()->isChecked()
            && implied.compare(QLatin1String("selected"), Qt::CaseInsensitive) == 0) {
            return {};
        }
        return implied;
    }

public:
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
        AccessibleElement::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

/// One line of text for assistive technology: a picker's choice, a
/// stepper's field. With a field, its caret and selection are the field's;
/// without one there are none.
class LineText : public QAccessibleTextInterface {
public:
    QString text(int startOffset, int endOffset) const override
    {
        return lineText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(lineText().size()); }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const QLineEdit* field = lineField();
        if (field && selectionIndex == 0 && field->hasSelectedText()) {
            *startOffset = field->selectionStart();
            *endOffset = field->selectionEnd();
        }
    }
    int selectionCount() const override
    {
        const QLineEdit* field = lineField();
        return field && field->hasSelectedText() ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override
    {
        if (QLineEdit* field = lineField()) {
            field->deselect();
        }
    }
    void setSelection(int, int startOffset, int endOffset) override
    {
        if (QLineEdit* field = lineField()) {
            field->setSelection(startOffset, endOffset - startOffset);
        }
    }
    int cursorPosition() const override
    {
        const QLineEdit* field = lineField();
        return field ? field->cursorPosition() : 0;
    }
    void setCursorPosition(int position) override
    {
        if (QLineEdit* field = lineField()) {
            field->setCursorPosition(position);
        }
    }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

protected:
    virtual QString lineText() const = 0;
    virtual QLineEdit* lineField() const { return nullptr; }
};

/// A picker named by its label, not by its current choice. Assistive
/// technology on the desktop does not read a picker's value text, so the
/// choice is also its description (before one of its own) and its text; its
/// one child is the list it opens, where the choice stays selected.
class AccessiblePicker : public AccessibleElement, public LineText {
public:
    explicit AccessiblePicker(QComboBox* picker)
        : AccessibleElement(picker)
    {
    }

    using AccessibleElement::text;
    using LineText::text;

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return AccessibleElement::interface_cast(type);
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
        AccessibleElement::doAction(action);
    }

protected:
    QString value() const override { return choice(); }
    QString lineText() const override { return choice(); }

    QString description() const override
    {
        QStringList parts{choice(), widget()->accessibleDescription()};
        parts.removeAll(QString());
        return parts.join(QStringLiteral(", "));
    }

private:
    QComboBox* picker() const { return static_cast<QComboBox*>(widget()); }
    QString choice() const { return picker()->currentText(); }
};

/// A stepper reads and sets its number through its value; an increase or a
/// decrease moves it by its own single step, as an arrow key does. Its text
/// is that of its field, which Qt's own interface for it also offers.
class AccessibleStepper : public AccessibleElement,
                          public QAccessibleValueInterface,
                          public LineText,
                          public QAccessibleEditableTextInterface {
public:
    explicit AccessibleStepper(QAbstractSpinBox* stepper)
        : AccessibleElement(stepper)
    {
    }

    using AccessibleElement::text;
    using LineText::text;

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        switch (type) {
        case QAccessible::ValueInterface:
            return static_cast<QAccessibleValueInterface*>(this);
        case QAccessible::TextInterface:
            return static_cast<QAccessibleTextInterface*>(this);
        case QAccessible::EditableTextInterface:
            return static_cast<QAccessibleEditableTextInterface*>(this);
        default:
            return AccessibleElement::interface_cast(type);
        }
    }

    QVariant currentValue() const override { return stepper()->property("value"); }
    void setCurrentValue(const QVariant& value) override { stepper()->setProperty("value", value); }
    QVariant maximumValue() const override { return stepper()->property("maximum"); }
    QVariant minimumValue() const override { return stepper()->property("minimum"); }
    QVariant minimumStepSize() const override { return stepper()->property("singleStep"); }

    QStringList actionNames() const override
    {
        QStringList names;
        if (stepper()->isEnabled()) {
            names << increaseAction() << decreaseAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == increaseAction() || action == decreaseAction()) {
            if (stepper()->isEnabled()) {
                stepper()->stepBy(action == increaseAction() ? 1 : -1);
            }
            return;
        }
        AccessibleElement::doAction(action);
    }

    // Typed text counts as the field's own typing does once confirmed.
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        QLineEdit* field = lineField();
        if (!field || !stepper()->isEnabled() || stepper()->isReadOnly()) {
            return;
        }
        field->setText(field->text().replace(startOffset, endOffset - startOffset, text));
        stepper()->interpretText();
    }

protected:
    QString value() const override { return stepper()->text(); }
    /// The number is read through the value and the text.
    QString impliedDescription() const override { return {}; }
    QString lineText() const override { return stepper()->text(); }
    QLineEdit* lineField() const override
    {
        return stepper()->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    }

private:
    QAbstractSpinBox* stepper() const { return static_cast<QAbstractSpinBox*>(widget()); }
};

/// A one-line text field, as Qt serves it but for its description: the
/// placeholder says what to type only while nothing is typed, and never
/// repeats the field's name; once the field holds a value, a placeholder
/// such as "30" would be read as if it described that value.
class AccessibleField : public AccessibleElement, public LineText, public QAccessibleEditableTextInterface {
public:
    explicit AccessibleField(QLineEdit* field)
        : AccessibleElement(field)
    {
    }

    using AccessibleElement::text;
    using LineText::text;

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        switch (type) {
        case QAccessible::TextInterface:
            return static_cast<QAccessibleTextInterface*>(this);
        case QAccessible::EditableTextInterface:
            return static_cast<QAccessibleEditableTextInterface*>(this);
        default:
            return AccessibleElement::interface_cast(type);
        }
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name: {
            // Its own name, else the label it is the buddy of.
            const QString name = field()->accessibleName();
            return name.isEmpty() ? QAccessibleWidget::text(QAccessible::Name) : name;
        }
        case QAccessible::Value:
            return field()->displayText();
        default:
            return AccessibleElement::text(kind);
        }
    }

    void setText(QAccessible::Text kind, const QString& text) override
    {
        if (kind != QAccessible::Value) {
            AccessibleElement::setText(kind, text);
            return;
        }
        if (!field()->isReadOnly() && accepts(text)) {
            field()->setText(text);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleElement::state();
        state.editable = !field()->isReadOnly();
        state.readOnly = field()->isReadOnly();
        state.passwordEdit = field()->echoMode() != QLineEdit::Normal;
        state.selectableText = true;
        state.focusable = field()->focusPolicy() != Qt::NoFocus;
        return state;
    }

    // Where a character stands: the caret gives the scrolled text's origin.
    QRect characterRect(int offset) const override
    {
        const QString shown = field()->displayText();
        if (offset < 0 || offset >= shown.size()) {
            return {};
        }
        const QFontMetrics metrics(field()->font());
        const QRect caret = field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int origin = caret.x() - metrics.horizontalAdvance(shown.left(field()->cursorPosition()));
        const QRect character(origin + metrics.horizontalAdvance(shown.left(offset)), caret.y(),
                              metrics.horizontalAdvance(shown.at(offset)), caret.height());
        return QRect(field()->mapToGlobal(character.topLeft()), character.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = field()->mapFromGlobal(point);
        return field()->rect().contains(local) ? field()->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        field()->setCursorPosition(endIndex);
        field()->setCursorPosition(startIndex);
    }

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        if (field()->isReadOnly()) {
            return;
        }
        const QString changed = field()->text().replace(startOffset, endOffset - startOffset, text);
        if (accepts(changed)) {
            field()->setText(changed);
        }
    }

protected:
    /// A hidden text is neither read nor spelled out.
    QString lineText() const override
    {
        return field()->echoMode() == QLineEdit::Normal ? field()->text() : QString();
    }
    QLineEdit* lineField() const override { return field(); }
    QString value() const override { return field()->displayText(); }
    /// The typed text is read as the value, not again as a description.
    QString impliedDescription() const override { return {}; }

    QString description() const override
    {
        const QString own = AccessibleElement::description();
        if (!own.isEmpty() || !field()->text().isEmpty()) {
            return own;
        }
        const QString placeholder = field()->placeholderText();
        return placeholder == text(QAccessible::Name) ? QString() : placeholder;
    }

private:
    QLineEdit* field() const { return static_cast<QLineEdit*>(widget()); }

    bool accepts(QString text) const
    {
        const QValidator* validator = field()->validator();
        int position = 0;
        return !validator || validator->validate(text, position) == QValidator::Acceptable;
    }
};

/// Calls `closed` each time the list it watches hides.
class ClosedListWatcher : public QObject {
public:
    ClosedListWatcher(QObject* parent, std::function<void()> closed)
        : QObject(parent)
        , m_closed(std::move(closed))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            m_closed();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_closed;
};

QAccessibleInterface* makeInterface(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return new AccessibleButton(button);
    }
    if (auto* picker = qobject_cast<QComboBox*>(widget)) {
        return new AccessiblePicker(picker);
    }
    if (auto* stepper = qobject_cast<QAbstractSpinBox*>(widget)) {
        return new AccessibleStepper(stepper);
    }
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        return new AccessibleField(field);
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
    const bool described = widget->property(roleProperty).isValid();
    widget->setProperty(roleProperty, static_cast<int>(role));
    if (auto* picker = qobject_cast<QComboBox*>(widget); picker && !described) {
        // The choice is the picker's description: a new choice, or new words
        // for it, is heard of (Qt tells of the value itself).
        QObject::connect(picker, &QComboBox::currentTextChanged, picker, [picker] {
            if (QAccessible::isActive()) {
                QAccessibleEvent event(picker, QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&event);
            }
        });
        // The closed list keeps the choice selected, where a reader that
        // reads a picker by its list's selected entry finds it. It keeps no
        // current row: a list's current row reads as focused, and the
        // closed list has no keyboard. The open list moves its current row
        // with the keyboard, and is left with one when it closes.
        const auto selectChoice = [picker] {
            QAbstractItemView* list = picker->view();
            QItemSelectionModel* selection = list->selectionModel();
            if (!selection || list->isVisible()) {
                return;
            }
            const QModelIndex choice =
                picker->model()->index(picker->currentIndex(), picker->modelColumn(), picker->rootModelIndex());
            if (!selection->isSelected(choice) || selection->selectedIndexes().size() != 1) {
                selection->select(choice, QItemSelectionModel::ClearAndSelect);
            }
            if (selection->currentIndex().isValid()) {
                selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            }
        };
        QObject::connect(picker, &QComboBox::currentIndexChanged, picker, selectChoice);
        // The list hides before it hands on the row chosen in it: the
        // current row goes once that is done.
        picker->view()->installEventFilter(new ClosedListWatcher(picker, [picker, selectChoice] {
            QTimer::singleShot(0, picker, selectChoice);
        }));
        selectChoice();
    }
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
