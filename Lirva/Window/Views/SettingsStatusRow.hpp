#pragma once

#include <QWidget>

class QLabel;

namespace lirva {

class ActivitySpinner;

/// A status line of the Settings page: a small spinner while a check runs,
/// then the text in the caption font and the secondary style. The row is
/// one element for assistive technology, named by its text.
class SettingsStatusRow : public QWidget {
    Q_OBJECT

public:
    SettingsStatusRow(const QString& identifier, QWidget* parent = nullptr);

    void setStatus(const QString& text, bool busy);
    QString text() const;
    bool isBusy() const;
    QLabel* label() const { return m_label; }

private:
    ActivitySpinner* m_spinner;
    QLabel* m_label;
};

}  // namespace lirva
