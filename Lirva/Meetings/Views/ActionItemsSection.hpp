#pragma once

#include "Meetings/MeetingNotesContent.hpp"

#include <QWidget>

#include <chrono>
#include <vector>

class QVBoxLayout;

namespace lirva {

class ActionItemRow;
class AppController;

/// A meeting's action items under the title "Action Items", one row each,
/// every row followed by a divider; nothing at all without items.
class ActionItemsSection : public QWidget {
    Q_OBJECT

public:
    explicit ActionItemsSection(AppController& appController, QWidget* parent = nullptr);

    const std::vector<MeetingActionItem>& items() const { return m_items; }
    /// Shows `items`, in order. Rows belong to positions: a row keeps its
    /// "Added" when another item comes to its place.
    void setItems(const std::vector<MeetingActionItem>& items);

    const std::vector<ActionItemRow*>& rows() const { return m_rows; }
    /// How long "Added" shows, for the rows there are and those to come.
    void setConfirmationDuration(std::chrono::milliseconds duration);

private:
    AppController& m_appController;
    std::vector<MeetingActionItem> m_items;
    std::chrono::milliseconds m_confirmationDuration;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<ActionItemRow*> m_rows;
    std::vector<QWidget*> m_dividers;
};

}  // namespace lirva
