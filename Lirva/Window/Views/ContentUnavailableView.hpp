#pragma once

#include <QWidget>

class QLabel;

namespace lirva {

class SymbolView;

/// The empty state of a list: a large faint symbol, a title and an optional
/// description, centred in the space offered.
class ContentUnavailableView : public QWidget {
    Q_OBJECT

public:
    ContentUnavailableView(const QString& title, const QString& systemImage, const QString& description = QString(),
                           QWidget* parent = nullptr);

    QString title() const;
    QString description() const;
    void setTitle(const QString& title);
    void setDescription(const QString& description);
    void setSystemImage(const QString& systemImage);
    /// Places one control under the description.
    void setAction(QWidget* action);
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }

private:
    SymbolView* m_symbol;
    QLabel* m_title;
    QLabel* m_description;
};

}  // namespace lirva
