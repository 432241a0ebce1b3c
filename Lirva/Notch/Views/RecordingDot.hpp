#pragma once

#include <QWidget>

namespace lirva {

/// The red dot that says meeting notes are being recorded: a circle of the
/// palette's recording red, `size` points across, read out on its own as
/// "Recording meeting notes".
class RecordingDot : public QWidget {
    Q_OBJECT

public:
    explicit RecordingDot(qreal size, QWidget* parent = nullptr);

    qreal diameter() const { return m_size; }
    /// Draws the dot `size` points across from now on.
    void setDiameter(qreal size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
};

}  // namespace lirva
