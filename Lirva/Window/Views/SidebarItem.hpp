#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace lirva {

/// A row of the window's sidebar: a symbol, the title and, for a count of 1
/// or more, a badge at the trailing edge. The whole row is clickable; the
/// selected row lies on the selection fill and reads as checked.
class SidebarItem : public QAbstractButton {
    Q_OBJECT

public:
    SidebarItem(const QString& title, const QString& systemImage, const QString& identifier,
                std::function<void()> action, QWidget* parent = nullptr);

    QString title() const { return text(); }
    QString systemImage() const { return m_systemImage; }

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);

    std::optional<qint64> badge() const { return m_badge; }
    void setBadge(std::optional<qint64> badge);
    /// The number the badge shows; empty while no badge shows.
    QString badgeText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    QString m_systemImage;
    std::optional<qint64> m_badge;
    std::function<void()> m_action;
};

}  // namespace lirva
