#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

namespace lirva {

class AppController;

/// The recording dot and the time the meeting has been recorded.
class RecordingElapsedLabel : public QWidget {
    Q_OBJECT

public:
    RecordingElapsedLabel(AppController& appController, const QFont& font, QWidget* parent = nullptr);

    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<AppController> m_appController;
};

}  // namespace lirva
