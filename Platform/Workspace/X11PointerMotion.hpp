#pragma once

#include "Workspace/PointerMotionWatching.hpp"

#include <QString>

#include <memory>

namespace lirva {

class X11EventConnection;

/// The pointer's moves on an X11 display, from XInput 2 raw motion events
/// selected on the root window over a connection of its own. Raw events come
/// from the devices, so a pointer warped by a program (which moves no device)
/// is not reported. Available when the display can be reached and speaks
/// XInput 2. Create and use it on the main thread.
class X11PointerMotion final : public PointerMotionWatching {
    Q_OBJECT

public:
    /// Connects to `displayName` (":1"), or to $DISPLAY when it is empty.
    explicit X11PointerMotion(const QString& displayName = {});
    ~X11PointerMotion() override;

    bool isAvailable() const override;
    void setWatching(bool watching) override;
    bool isWatching() const override { return m_watching; }

private:
    void selectRawMotion(bool selected);

    std::unique_ptr<X11EventConnection> m_connection;
    quint8 m_inputOpcode = 0;
    bool m_speaksXInput2 = false;
    bool m_watching = false;
    bool m_moved = false;
};

}  // namespace lirva
