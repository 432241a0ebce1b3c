#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace lirva {

class AppController;

/// The expanded notch with its tabs: the row of tab buttons (unless the tabs
/// stand in the band beside the camera) above the selected tab's content.
class ExpandedTabsView : public QWidget {
    Q_OBJECT

public:
    ExpandedTabsView(AppController& appController, bool showsTabRow, QWidget* parent = nullptr);

    /// What the selected tab shows.
    enum class Content { home, focusSetup, focusRunning, focusComplete, media, mediaUnavailable };
    Content content() const { return m_content; }
    QWidget* contentView() const { return m_contentView; }

    /// The most height the tabs take: a taller content (the music hub with
    /// long statuses, say) scrolls inside it rather than push the panel down
    /// the screen.
    static constexpr int maximumHeight = 640;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    Content currentContent() const;
    void refresh();

    QPointer<AppController> m_appController;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_contentView = nullptr;
    Content m_content = Content::home;
};

}  // namespace lirva
