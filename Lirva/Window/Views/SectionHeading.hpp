#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace lirva {

class WindowButton;

/// A section's title row: the title, a flexible space and, when both an
/// action title and an action are given, a plain text button for it.
class SectionHeading : public QWidget {
    Q_OBJECT

public:
    SectionHeading(const QString& title, const std::optional<QString>& actionTitle = std::nullopt,
                   std::function<void()> action = {}, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    /// None unless both the action title and the action were given.
    WindowButton* actionButton() const { return m_actionButton; }

private:
    QLabel* m_title;
    WindowButton* m_actionButton = nullptr;
};

}  // namespace lirva
