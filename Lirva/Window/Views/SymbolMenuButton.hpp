#pragma once

#include <QToolButton>

class QMenu;

namespace lirva {

/// A borderless button that shows only a symbol and opens its menu at once
/// when pressed: the "more actions" button of a row.
class SymbolMenuButton : public QToolButton {
    Q_OBJECT

public:
    SymbolMenuButton(const QString& symbolName, const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(28, 24); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbolName;
};

}  // namespace lirva
