#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

namespace lirva::test {

/// Checks of what a screen reader hears of the shown elements under `root`,
/// walked through their accessibility interfaces as the desktop's bridge
/// walks them. Each finding is one line naming the elements; none is an
/// empty text.

/// Shown, enabled controls that share both name and description, so a
/// listener cannot tell them apart.
inline std::string indistinctControls(QWidget* root);

/// Elements whose description only repeats their name, so it is read twice.
inline std::string echoedDescriptions(QWidget* root);

/// Elements whose description only names a state they have, which the
/// reader says anyway ("selected" on a selected tab), so it is read twice.
inline std::string statesReadTwice(QWidget* root);

/// Every element under `root` that says it has the keyboard, hidden ones
/// included (a reader asks them too): exactly the one that has it should.
inline std::string focusClaims(QWidget* root);

/// Text fields that hold a value and still give their placeholder as their
/// description, which is then read as if it described that value.
inline std::string placeholderDescriptions(QWidget* root);

namespace accessibleTree {

/// Controls, and the rows of lists, which a listener tells apart alike.
inline bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Row:
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

inline QString describe(QAccessibleInterface* element)
{
    const QObject* object = element->object();
    return QStringLiteral("\"%1\" / \"%2\" (%3)")
        .arg(element->text(QAccessible::Name), element->text(QAccessible::Description),
             object && !object->objectName().isEmpty() ? object->objectName() : QStringLiteral("unnamed"));
}

/// Every shown element under `root` (with `hiddenToo`, every element),
/// depth first; each once.
inline void walk(QWidget* root, const std::function<void(QAccessibleInterface*)>& visit, bool hiddenToo = false)
{
    QSet<QAccessible::Id> seen;
    std::function<void(QAccessibleInterface*, int)> descend = [&](QAccessibleInterface* element, int depth) {
        if (!element || !element->isValid() || (!hiddenToo && element->state().invisible) || depth > 200) {
            return;
        }
        if (seen.contains(QAccessible::uniqueId(element))) {
            return;
        }
        seen.insert(QAccessible::uniqueId(element));
        visit(element);
        for (int index = 0; index < element->childCount(); ++index) {
            descend(element->child(index), depth + 1);
        }
    };
    descend(QAccessible::queryAccessibleInterface(root), 0);
}

}  // namespace accessibleTree

inline std::string indistinctControls(QWidget* root)
{
    QHash<QPair<QString, QString>, QStringList> controls;
    QList<QPair<QString, QString>> order;
    accessibleTree::walk(root, [&](QAccessibleInterface* element) {
        if (!accessibleTree::isControl(element->role()) || element->state().disabled) {
            return;
        }
        const QPair<QString, QString> key{element->text(QAccessible::Name), element->text(QAccessible::Description)};
        if (!controls.contains(key)) {
            order << key;
        }
        controls[key] << accessibleTree::describe(element);
    });
    QStringList findings;
    for (const auto& key : order) {
        if (controls[key].size() > 1) {
            findings << controls[key].join(QStringLiteral(" = "));
        }
    }
    return findings.join(u'\n').toStdString();
}

inline std::string echoedDescriptions(QWidget* root)
{
    QStringList findings;
    accessibleTree::walk(root, [&](QAccessibleInterface* element) {
        const QString name = element->text(QAccessible::Name);
        if (!name.isEmpty() && element->text(QAccessible::Description) == name) {
            findings << accessibleTree::describe(element);
        }
    });
    return findings.join(u'\n').toStdString();
}

inline std::string statesReadTwice(QWidget* root)
{
    QStringList findings;
    accessibleTree::walk(root, [&](QAccessibleInterface* element) {
        const QString description = element->text(QAccessible::Description).trimmed();
        const QAccessible::State state = element->state();
        const auto says = [&description](const char* word) {
            return description.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
        };
        if ((state.selected && says("selected")) || (state.checked && says("checked"))
            || (state.pressed && says("pressed")) || (state.expanded && says("expanded"))) {
            findings << accessibleTree::describe(element);
        }
    });
    return findings.join(u'\n').toStdString();
}

inline std::string focusClaims(QWidget* root)
{
    QStringList claims;
    accessibleTree::walk(
        root,
        [&](QAccessibleInterface* element) {
            if (element->state().focused) {
                claims << accessibleTree::describe(element);
            }
        },
        true);
    return claims.join(u'\n').toStdString();
}

inline std::string placeholderDescriptions(QWidget* root)
{
    QStringList findings;
    accessibleTree::walk(root, [&](QAccessibleInterface* element) {
        const QObject* object = element->object();
        const QString placeholder = object ? object->property("placeholderText").toString() : QString();
        if (!placeholder.isEmpty() && !element->text(QAccessible::Value).isEmpty()
            && element->text(QAccessible::Description) == placeholder) {
            findings << accessibleTree::describe(element);
        }
    });
    return findings.join(u'\n').toStdString();
}

}  // namespace lirva::test
