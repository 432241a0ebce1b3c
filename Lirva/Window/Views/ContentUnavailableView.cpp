/*
 * Stacks a symbol, a title and a description in one column between two equal stretches, which keep
 * the group centred vertically. The setters write straight to the child widgets and the getters
 * read the text back from the labels. setAction depends on the column's order: the trailing
 * stretch has to stay the last item.
 */
#include "Window/Views/ContentUnavailableView.hpp"

#include "Window/Views/SymbolView.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace lirva {

ContentUnavailableView::ContentUnavailableView(const QString& title, const QString& systemImage,
                                               const QString& description, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(systemImage, 38, TextRole::tertiary, this))
    , m_title(new QLabel(title, this))
    , m_description(new QLabel(description, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 24, 16, 24);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignHCenter);
    WindowStyle::apply(m_title, TextStyle::title3, QFont::DemiBold);
    layout->addWidget(m_title);
    layout->addSpacing(6);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignHCenter);
    m_description->setWordWrap(true);
    WindowStyle::apply(m_description, TextStyle::callout, TextRole::secondary);
    // Hidden when empty so that it takes no line; the 6 pixels of spacing above it remain.
    m_description->setVisible(!description.isEmpty());
    layout->addWidget(m_description);
    layout->addStretch(1);
    setAccessibleName(title);
}

QString ContentUnavailableView::title() const
{
    return m_title->text();
}

QString ContentUnavailableView::description() const
{
    return m_description->text();
}

void ContentUnavailableView::setTitle(const QString& title)
{
    m_title->setText(title);
    // The accessible name is a copy of the title, so it has to change with it.
    setAccessibleName(title);
}

void ContentUnavailableView::setDescription(const QString& description)
{
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
}

void ContentUnavailableView::setAction(QWidget* action)
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Before the trailing stretch.
    const int position = layout->count() - 1;
    // The constructor leaves 7 items, so the first action goes in at 6. The spacing then goes in
    // at 6 too, which pushes the action to 7 and the stretch to 8. The layout makes the action a
    // child of this view. A second call adds its control below the first.
    layout->insertWidget(position, action, 0, Qt::AlignHCenter);
    layout->insertSpacing(position, 16);
}

void ContentUnavailableView::setSystemImage(const QString& systemImage)
{
    m_symbol->setSymbolName(systemImage);
}

}  // namespace lirva
