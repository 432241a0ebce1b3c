#include "Notch/Views/MediaUnavailableView.hpp"

#include "App/AppController.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace lirva {

MediaUnavailableView::MediaUnavailableView(AppController& appController, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notchMediaUnavailable"));
    const QPointer<AppController> weak(&appController);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* heading = new QLabel(QStringLiteral("Music"), this);
    WindowStyle::apply(heading, TextStyle::headline);
    column->addWidget(heading);

    auto* status = new QLabel(this);
    status->setObjectName(QStringLiteral("notchMediaStatus"));
    status->setWordWrap(true);
    WindowStyle::apply(status, TextStyle::caption, TextRole::secondary);
    column->addWidget(status);

    auto* appleMusic = new WindowButton(QString(), WindowButton::Kind::bordered, this);
    appleMusic->setObjectName(QStringLiteral("notchAppleMusicToggle"));
    connect(appleMusic, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            weak->setAppleMusicEnabled(!weak->appleMusic().isEnabled());
        }
    });
    column->addWidget(appleMusic, 0, Qt::AlignLeft);

    const auto refresh = [weak, status, appleMusic] {
        if (!weak) {
            return;
        }
        const bool apple = weak->appleMusic().isEnabled();
        const bool youtube = weak->youtubeMusic().isEnabled();
        status->setText(apple || youtube ? QStringLiteral("Nothing is playing.")
                                         : QStringLiteral("Choose Apple Music or YouTube Music."));
        appleMusic->setText(apple ? QStringLiteral("Turn Off Apple Music") : QStringLiteral("Use Apple Music"));
    };
    connect(&appController.preferences(), &AppPreferences::appleMusicEnabledChanged, this, refresh);
    connect(&appController.youtubeMusic(), &YouTubeMusicController::enabledChanged, this, refresh);
    refresh();
}

}  // namespace lirva
