/*
 * Shows one action item and files it on request. The row keeps its own copy of the item, which
 * setItem swaps and addToInbox hands to the meeting controller. A successful add switches the
 * button to its confirmation, and a single-shot timer switches it back; both go through setDidAdd,
 * which keeps the flag and the button in step.
 */
#include "Meetings/Views/ActionItemRow.hpp"

#include "App/AppController.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace lirva {

ActionItemRow::ActionItemRow(AppController& appController, const MeetingActionItem& item, QWidget* parent)
    : QWidget(parent)
    , m_appController(appController)
{
    setObjectName(QStringLiteral("meetingActionItemRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_task = new QLabel(this);
    m_task->setObjectName(QStringLiteral("meetingActionItemTask"));
    // Plain text shows tags or ampersands in a task as they were written.
    m_task->setTextFormat(Qt::PlainText);
    m_task->setWordWrap(true);
    m_task->setTextInteractionFlags(Qt::TextSelectableByMouse);
    WindowStyle::apply(m_task, TextStyle::body);
    texts->addWidget(m_task);
    m_owner = new QLabel(this);
    m_owner->setObjectName(QStringLiteral("meetingActionItemOwner"));
    m_owner->setTextFormat(Qt::PlainText);
    m_owner->setWordWrap(true);
    WindowStyle::apply(m_owner, TextStyle::caption, TextRole::secondary);
    texts->addWidget(m_owner);
    row->addLayout(texts, 1);

    m_addButton = new WindowButton(QStringLiteral("Add to Inbox"), WindowButton::Kind::bordered, this);
    m_addButton->setObjectName(QStringLiteral("meetingAddToInboxButton"));
    m_addButton->setTextStyle(TextStyle::callout, QFont::Medium);
    connect(m_addButton, &QAbstractButton::clicked, this, &ActionItemRow::addToInbox);
    row->addWidget(m_addButton, 0, Qt::AlignVCenter);

    // Both calls write to the labels and the button, so they come after all three exist.
    setItem(item);
    setDidAdd(false);
}

void ActionItemRow::setItem(const MeetingActionItem& item)
{
    m_item = item;
    m_task->setText(item.task);
    m_owner->setText(item.owner.value_or(QString()));
    // Without an owner the label is hidden, so the layout keeps no empty line for it.
    m_owner->setVisible(item.owner.has_value());
    setAccessibleName(item.owner ? item.task + QStringLiteral(", ") + *item.owner : item.task);
    // Every row has its own "Add to Inbox": it says which item it files.
    m_addButton->setAccessibleDescription(accessibleName());
}

void ActionItemRow::addToInbox()
{
    // A refusal shows as the detail's error text; the button stays as it is.
    if (!m_appController.meetings().addActionItemToInbox(m_item.task, m_item.owner)) {
        return;
    }
    setDidAdd(true);
    // Each add clears the confirmation after its own wait; none is cancelled.
    QPointer<ActionItemRow> self(this);
    // The wait is read at the moment of the add, so a later setConfirmationDuration leaves a
    // running timer alone. With the row as context, Qt drops the call once the row is destroyed.
    QTimer::singleShot(m_confirmationDuration, this, [self] {
        if (self) {
            self->setDidAdd(false);
        }
    });
}

void ActionItemRow::setDidAdd(bool added)
{
    m_didAdd = added;
    const QString title = added ? QStringLiteral("Added") : QStringLiteral("Add to Inbox");
    m_addButton->setText(title);
    m_addButton->setAccessibleName(title);
    // Disabled while "Added" shows, so a second click cannot file the item again.
    m_addButton->setEnabled(!added);
    // The two titles differ in width, so the layout is told to ask for the size again.
    m_addButton->updateGeometry();
}

}  // namespace lirva
