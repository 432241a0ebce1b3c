#include "Notch/Views/ExpandedMediaView.hpp"

#include "App/AppController.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lirva {

ExpandedMediaView::ExpandedMediaView(AppController& appController, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notchExpandedMedia"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignTop);
    const std::optional<MediaSnapshot>& snapshot = appController.media().active();
    auto* title = new QLabel(snapshot ? QString::fromStdString(snapshot->title) : QString(), this);
    title->setObjectName(QStringLiteral("notchMediaTitle"));
    WindowStyle::apply(title, TextStyle::headline);
    auto* artist = new QLabel(snapshot ? QString::fromStdString(snapshot->artist) : QString(), this);
    WindowStyle::apply(artist, TextStyle::caption, TextRole::secondary);
    column->addWidget(title);
    column->addWidget(artist);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const struct {
        const char* identifier;
        const char* symbol;
        const char* label;
    } buttons[] = {{"notchMediaPreviousButton", "backward.fill", "Previous"},
                   {"notchMediaPlayPauseButton", "playpause.fill", "Play or pause"},
                   {"notchMediaNextButton", "forward.fill", "Next"}};
    for (const auto& spec : buttons) {
        auto* button = new WindowButton(QString::fromLatin1(spec.label), WindowButton::Kind::bordered, this);
        button->setObjectName(QString::fromLatin1(spec.identifier));
        button->setProperty("symbolName", QString::fromLatin1(spec.symbol));
        // The media command does not exist in this build yet: no source ever
        // becomes active here, so the transport buttons have nothing to drive.
        button->setEnabled(false);
        row->addWidget(button);
    }
    row->addStretch();
    column->addLayout(row);
}

}  // namespace lirva
