#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace lirva {

/// One group of the Settings page: its title in the headline font over a
/// rounded card that holds the group's rows, one under the other.
class SettingsSection : public QWidget {
    Q_OBJECT

public:
    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    QLabel* titleLabel() const { return m_title; }
    QWidget* card() const { return m_card; }
    /// Adds a row at the bottom of the card; a hidden row takes no room.
    void addRow(QWidget* row);
    void addRow(QLayout* row);

private:
    QLabel* m_title;
    QWidget* m_card;
    QVBoxLayout* m_rows;
};

}  // namespace lirva
