#pragma once

#include "Window/Views/WindowStyle.hpp"

#include <QColor>
#include <QWidget>

#include <optional>

namespace lirva {

/// A symbol drawn at a fixed size, in a text role's colour or a colour of its
/// own. Its name is kept in the `symbolName` property.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(const QString& symbolName, int side, TextRole role, QWidget* parent = nullptr);
    SymbolView(const QString& symbolName, int side, const QColor& color, QWidget* parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    void setSymbolName(const QString& name);
    void setRole(TextRole role);
    /// A backing tile behind the symbol, as the session rows draw.
    void setTile(int side, qreal radius, TextRole fillRole);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbolName;
    int m_side;
    TextRole m_role = TextRole::primary;
    std::optional<QColor> m_color;
    int m_tileSide = 0;
    qreal m_tileRadius = 0;
    TextRole m_tileRole = TextRole::quaternary;
};

}  // namespace lirva
