#pragma once

#include <QObject>

namespace lirva {

/// The desktop's wish for less motion: while it is on, nothing in the notch
/// scrolls or moves on its own.
class ReduceMotionObserving : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool reducesMotion() const = 0;

signals:
    /// The setting changed; read `reducesMotion` again.
    void reduceMotionChanged();
};

/// A setting that only changes when told to: off unless set, for desktops
/// that expose none and for tests.
class FixedReduceMotion : public ReduceMotionObserving {
    Q_OBJECT

public:
    explicit FixedReduceMotion(bool reduces = false, QObject* parent = nullptr)
        : ReduceMotionObserving(parent)
        , m_reduces(reduces)
    {
    }

    bool reducesMotion() const override { return m_reduces; }
    void setReducesMotion(bool reduces)
    {
        if (reduces != m_reduces) {
            m_reduces = reduces;
            emit reduceMotionChanged();
        }
    }

private:
    bool m_reduces;
};

}  // namespace lirva
