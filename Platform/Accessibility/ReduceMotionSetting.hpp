#pragma once

#include "Accessibility/ReduceMotionObserving.hpp"

namespace lirva {

/// The desktop's animations switch, where the desktop exposes one: GNOME's
/// "enable-animations" key of "org.gnome.desktop.interface" through
/// GSettings. Motion is reduced while that key is false. Without the schema
/// (another desktop, or none) the setting reads as off.
///
/// The key is read on the first turn of the event loop after construction,
/// so that start-up never waits for the settings backend; until then the
/// setting reads as off. Changes arrive while the event loop runs GLib's
/// main context, as Qt's does on Linux.
class ReduceMotionSetting : public ReduceMotionObserving {
    Q_OBJECT

public:
    explicit ReduceMotionSetting(QObject* parent = nullptr);
    ~ReduceMotionSetting() override;

    bool reducesMotion() const override { return m_reduces; }
    /// Whether the desktop's key was found and read.
    bool isBacked() const { return m_settings != nullptr; }

private:
    void connectToDesktop();
    void read();
    static void keyChanged(void* settings, const char* key, void* self);

    /// The GSettings object, once the schema was found.
    void* m_settings = nullptr;
    unsigned long m_handler = 0;
    bool m_reduces = false;
};

}  // namespace lirva
