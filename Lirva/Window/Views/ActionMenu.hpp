#pragma once

#include <QMenu>

namespace lirva {

/// The menu of a row's "more actions" button. Actions added as destructive
/// (deleting, say) are drawn in the destructive red, and highlighted in it.
class ActionMenu : public QMenu {
    Q_OBJECT

public:
    explicit ActionMenu(QWidget* parent = nullptr);

    QAction* addDestructiveAction(const QString& title);
    static bool isDestructive(const QAction* action);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

}  // namespace lirva
