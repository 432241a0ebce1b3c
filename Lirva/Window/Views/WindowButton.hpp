#pragma once

#include "Window/Views/WindowStyle.hpp"

#include <QPushButton>

namespace lirva {

/// A push button in one of the window's looks: prominent (accent fill),
/// bordered (raised field) or plain (text only). An optional symbol stands
/// before the title; the symbol name is kept in the `symbolName` property.
class WindowButton : public QPushButton {
    Q_OBJECT

public:
    enum class Kind { prominent, bordered, plain };
    enum class ControlSize { small, regular, large };

    WindowButton(const QString& title, Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    void setControlSize(ControlSize size);
    void setTextStyle(TextStyle style, QFont::Weight weight);
    void setTextStyle(TextStyle style);
    /// The role of a plain or bordered button's text (primary by default); a
    /// bordered button with the destructive role is a destructive action.
    void setTextRole(TextRole role);
    TextRole textRole() const { return m_textRole; }
    void setSymbol(const QString& symbolName);
    QString symbol() const { return m_symbol; }
    /// Every title the button shows in turn ("Copy as Markdown", "Copied"):
    /// it keeps the width of the widest, so changing its title moves nothing
    /// beside it.
    void setReservedTitles(const QStringList& titles);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int controlHeight() const;
    int horizontalPadding() const;
    QColor foreground() const;

    Kind m_kind;
    ControlSize m_size = ControlSize::regular;
    TextRole m_textRole = TextRole::primary;
    QString m_symbol;
    QStringList m_reservedTitles;
    bool m_hovered = false;
};

}  // namespace lirva
