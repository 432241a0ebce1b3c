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
    // At the top, over a stretch: an aligned column would give the hub its
    // preferred height, not the height its wrapped texts need.
    column->addWidget(new MusicServicesSetupView(appController, false, true, {}, this));
    column->addStretch(1);
}

}  // namespace lirva
