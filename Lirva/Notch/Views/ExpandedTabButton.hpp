#pragma once

#include "Notch/NotchPresentation.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

#include <optional>

namespace lirva {

class AppController;

/// One tab of the expanded notch: the tab's symbol on a rounded plate that is
/// lit while the tab is selected, with a small dot when the tab has something
/// going on. A click opens the tab.
class ExpandedTabButton : public QAbstractButton {
    Q_OBJECT

public:
    ExpandedTabButton(AppController& appController, ExpandedNotchTab tab, qreal width, qreal height,
                      QWidget* parent = nullptr);

    static QString title(ExpandedNotchTab tab);
    static QString symbolName(ExpandedNotchTab tab);
    static QString identifier(ExpandedNotchTab tab) { return QStringLiteral("notch") + title(tab) + QStringLiteral("Tab"); }

    ExpandedNotchTab tab() const { return m_tab; }
    bool isSelected() const;
    /// The selected tab's button among those shown under `root`, if any.
    static ExpandedTabButton* selectedIn(const QWidget* root);
    /// Puts the keyboard on the selected tab's button under `root`, the
    /// place it lands when the tabs open or their content is replaced.
    /// Returns false when no such button shows.
    static bool takeKeyboardToSelected(const QWidget* root);
    /// The colour of the activity dot, or none when the tab shows no dot.
    std::optional<QColor> activityDotColor() const;

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    /// The selection follows the controller, never the click itself.
    void nextCheckState() override {}

private:
    void refresh();

    QPointer<AppController> m_appController;
    ExpandedNotchTab m_tab;
    QSize m_size;
};

}  // namespace lirva
