#pragma once

#include "Inbox/InboxItem.hpp"

#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;
class QMenu;

namespace lirva {

class AppController;
class ElidedLabel;
class SymbolMenuButton;
class TypeGlyph;

/// One captured thought on the Inbox page: its type glyph, which completes
/// it, its text and creation date, and a menu to copy or delete it. A
/// divider runs along its bottom edge.
class InboxItemRow : public QWidget {
    Q_OBJECT

public:
    InboxItemRow(AppController& appController, std::shared_ptr<InboxItem> item, QWidget* parent = nullptr);

    const std::shared_ptr<InboxItem>& item() const { return m_item; }
    /// Shows `item` (another record, or the current values of the same one).
    void setItem(std::shared_ptr<InboxItem> item);

    QAbstractButton* completionButton() const { return m_completionButton; }
    ElidedLabel* textLabel() const { return m_text; }
    QLabel* dateLabel() const { return m_date; }
    QMenu* actionsMenu() const { return m_menu; }
    SymbolMenuButton* actionsButton() const { return m_menuButton; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppController& m_appController;
    std::shared_ptr<InboxItem> m_item;
    QAbstractButton* m_completionButton;
    TypeGlyph* m_glyph;
    QWidget* m_textColumn;
    ElidedLabel* m_text;
    QLabel* m_date;
    SymbolMenuButton* m_menuButton;
    QMenu* m_menu;
    bool m_hasShownItem = false;
};

}  // namespace lirva
