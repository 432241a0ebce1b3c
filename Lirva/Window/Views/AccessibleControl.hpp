#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace lirva {

/// Lirva's own accessibility for the controls that paint themselves: a
/// widget given a role here is served to assistive technology with that
/// role, its accessible name (or, without one, its label or button text),
/// and the value held in its "accessibilityValue" property, which is also
/// its description unless it has one of its own.
///
/// A help text that only repeats the name is no description. A request for
/// the keyboard on a control that holds it already moves nothing, and is
/// passed on to the scroll areas the control lies in (KeyboardFollower),
/// which bring it into view again.
///
/// A button given a role acts on every accessibility action (press,
/// toggle) by a click, so an action, a key and the pointer take one path;
/// a checkable button reads as checked, a tab as selected (a tab's value
/// that only says "Selected" is then no description). A picker reads
/// its choice as its value, its description and its text, and opens its
/// list on a press. A stepper steps by its single step on an increase or a
/// decrease, as the arrow keys do. A line field (role EditableText) reads
/// its placeholder as its description only while it is empty, and never
/// when the placeholder repeats its name.
namespace AccessibleControl {

/// Gives `widget` `role`. Call before anything asks for the widget's
/// accessibility (in its constructor); a later call changes the role in
/// place.
void describe(QWidget* widget, QAccessible::Role role);

/// The accessibility value of `widget`, and an update of it that assistive
/// technology hears about.
QString value(const QWidget* widget);
void setValue(QWidget* widget, const QString& value);

}  // namespace AccessibleControl

}  // namespace lirva
