/*
 * Builds a fixed column for a finished focus session: a heading with a check mark, the session
 * title and two buttons. Everything is created in the constructor, and the buttons reach the rest
 * of the application through the controller passed in.
 */
#include "Notch/Views/NotchFocusCompleteView.hpp"

#include "App/AppController.hpp"
#include "Focus/Views/ReviewInboxButton.hpp"
#include "Notch/Views/NotchProminentButtonModifier.hpp"
#include "Window/Views/SymbolView.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace lirva {

NotchFocusCompleteView::NotchFocusCompleteView(AppController& appController, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notchFocusComplete"));
    // The click handler below holds this pointer instead of the reference, as a click could come
    // after the controller is gone.
    const QPointer<AppController> weak(&appController);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(6);
    // This stretch and the one after the heading share the spare width equally, which keeps the
    // symbol and text centred together.
    headingRow->addStretch();
    headingRow->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 16, ColorPalette::accent(), this));
    auto* heading = new QLabel(QStringLiteral("Focus complete"), this);
    heading->setObjectName(QStringLiteral("notchFocusCompleteHeading"));
    WindowStyle::apply(heading, TextStyle::headline);
    headingRow->addWidget(heading);
    headingRow->addStretch();
    column->addLayout(headingRow);

    // The title is read once, here; the label does not follow a later change of session.
    auto* title = new QLabel(appController.focusTimer().sessionTitle(), this);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    WindowStyle::apply(title, TextStyle::body, TextRole::secondary);
    column->addWidget(title);

    auto* another = new WindowButton(QStringLiteral("Start Another"), WindowButton::Kind::prominent, this);
    another->setObjectName(QStringLiteral("notchStartAnotherFocusButton"));
    NotchProminentButtonModifier::apply(another);
    // The session is ended before the focus tab is shown, so the tab is asked for with the
    // completed session already dismissed.
    connect(another, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            weak->endFocus();
            weak->showFocusTab();
        }
    });
    column->addWidget(another, 0, Qt::AlignHCenter);
    column->addWidget(new ReviewInboxButton(appController, QStringLiteral("Review captured thoughts"), this), 0,
                      Qt::AlignHCenter);
}

}  // namespace lirva
