#include "Notch/Views/MediaUnavailableView.hpp"

#include "Notch/Views/MusicServicesSetupView.hpp"

#include <QVBoxLayout>

namespace lirva {

MediaUnavailableView::MediaUnavailableView(AppController& appController, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notchMediaUnavailable"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop);
    column->addWidget(new MusicServicesSetupView(appController, false, true, {}, this));
}

}  // namespace lirva
