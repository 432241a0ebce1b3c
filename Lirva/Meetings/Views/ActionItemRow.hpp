#pragma once

#include "Meetings/MeetingNotesContent.hpp"

#include <QWidget>

#include <chrono>

class QLabel;

namespace lirva {

class AppController;
class WindowButton;

/// One action item of a meeting: its task over its owner, and "Add to
/// Inbox", which files it as an inbox to-do and reads "Added" for a moment.
class ActionItemRow : public QWidget {
    Q_OBJECT

public:
    /// How long "Added" shows after an add.
    static constexpr std::chrono::milliseconds defaultConfirmationDuration{1500};

    ActionItemRow(AppController& appController, const MeetingActionItem& item, QWidget* parent = nullptr);

    const MeetingActionItem& item() const { return m_item; }
    /// Shows another item; the row's "Added" stays as it is.
    void setItem(const MeetingActionItem& item);

    bool didAdd() const { return m_didAdd; }
    void setConfirmationDuration(std::chrono::milliseconds duration) { m_confirmationDuration = duration; }

    /// Files the item through the meeting controller; on success the button
    /// reads "Added", disabled, until the confirmation has passed.
    void addToInbox();

private:
    void setDidAdd(bool added);

    AppController& m_appController;
    MeetingActionItem m_item;
    bool m_didAdd = false;
    std::chrono::milliseconds m_confirmationDuration = defaultConfirmationDuration;

    QLabel* m_task = nullptr;
    QLabel* m_owner = nullptr;
    WindowButton* m_addButton = nullptr;
};

}  // namespace lirva
