#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace lirva {

/// A page's title row: the title, a flexible space and the page's trailing
/// controls, aligned to the top. The title carries the page's identifier.
class PageHeader : public QWidget {
    Q_OBJECT

public:
    PageHeader(const QString& title, const std::optional<QString>& identifier, QWidget* trailing = nullptr,
               QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QWidget* trailing() const { return m_trailing; }

private:
    QLabel* m_title;
    QWidget* m_trailing;
};

}  // namespace lirva
