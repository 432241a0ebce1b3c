#pragma once

#include "Inbox/InboxItem.hpp"

#include <QWidget>

#include <optional>

namespace lirva {

/// The 28-point tile in front of an inbox item: a check mark once the item
/// is done, otherwise the symbol of its type on a tinted tile.
class TypeGlyph : public QWidget {
    Q_OBJECT

public:
    explicit TypeGlyph(std::optional<InboxItemType> type = std::nullopt, bool isCompleted = false,
                       QWidget* parent = nullptr);

    void setItem(std::optional<InboxItemType> type, bool isCompleted);
    std::optional<InboxItemType> type() const { return m_type; }
    bool isCompleted() const { return m_isCompleted; }

    /// The symbol drawn for an item of `type` in that completion state.
    static QString symbolName(std::optional<InboxItemType> type, bool isCompleted);
    /// The symbol's colour and the tile's fill (clear for a plain circle).
    static QColor symbolColor(std::optional<InboxItemType> type, bool isCompleted, const QPalette& palette);
    static QColor tileColor(std::optional<InboxItemType> type, bool isCompleted, const QPalette& palette);

    QSize sizeHint() const override { return QSize(28, 28); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<InboxItemType> m_type;
    bool m_isCompleted = false;
};

}  // namespace lirva
