#pragma once

#include <QAbstractButton>

#include <functional>

class QPainter;

namespace lirva {

/// A small selectable chip: the title on a rounded outline, filled while
/// selected. It changes no state itself; the click calls `action`, and the
/// owner sets the selection.
class ChipToggle : public QAbstractButton {
    Q_OBJECT

public:
    ChipToggle(const QString& title, bool isSelected, const QString& identifier, std::function<void()> action,
               QWidget* parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString& title);
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    QSize sizeHint() const override;

    /// The chip's background: a rounded rectangle, filled when selected,
    /// outlined always. Other chip-like controls draw it too.
    static void paintBackground(QPainter& painter, const QRectF& rect, const QPalette& palette, bool selected,
                                bool hovered);
    static constexpr int chipHeight = 30;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    std::function<void()> m_action;
};

}  // namespace lirva
