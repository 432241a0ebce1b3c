#pragma once

#include <QFrame>

class QVBoxLayout;

namespace lirva {

/// The rounded card that holds a block of a page's content: the content
/// padded on every side over a faint fill with a fine outline, taking the
/// full width offered.
class SurfaceCard : public QFrame {
    Q_OBJECT

public:
    explicit SurfaceCard(QWidget* content = nullptr, QWidget* parent = nullptr, int padding = 20);

    /// Replaces the content; the previous content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};

}  // namespace lirva
