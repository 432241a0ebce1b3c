#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

namespace lirva {

class AppController;
class RecordingDot;

/// The recording dot beside the time the meeting has been recorded, in the
/// font it is given with its digits in cells of one width, on one line. The
/// time follows the meeting controller's elapsed seconds. Where its place is too narrow
/// the label may draw everything smaller, down to `minimumScale`; by default
/// it never shrinks.
class RecordingElapsedLabel : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal dotSize = 8;
    static constexpr qreal spacing = 6;

    RecordingElapsedLabel(AppController& appController, const QFont& font, QWidget* parent = nullptr);

    /// The elapsed text: "%02d:%02d" below an hour, "%d:%02d:%02d" from one on.
    QString text() const;
    RecordingDot* dot() const { return m_dot; }

    qreal minimumScale() const { return m_minimumScale; }
    void setMinimumScale(qreal scale);
    /// The factor the label is drawn at in its current width.
    qreal scale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeDot();
    qreal naturalWidth() const;

    QPointer<AppController> m_appController;
    RecordingDot* m_dot = nullptr;
    QString m_text;
    qreal m_minimumScale = 1;
};

}  // namespace lirva
