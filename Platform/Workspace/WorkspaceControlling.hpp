#pragma once

#include <QString>

#include <optional>

namespace lirva {

/// An application running on the desktop, as far as the window system tells.
struct RunningApplication {
    qint64 processIdentifier = 0;
    /// The window that was active, for handing the keyboard back to it.
    quint64 windowID = 0;
    QString name;

    bool operator==(const RunningApplication&) const = default;
};

/// The desktop's applications and this application's own presence on it.
class WorkspaceControlling {
public:
    virtual ~WorkspaceControlling() = default;

    /// The application in front, when the window system says.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    /// Gives `application` the keyboard again; does nothing if it is gone.
    virtual void activate(const RunningApplication& application) = 0;

    /// Hides, shows again and brings forward this application's windows.
    virtual void hideApplication() = 0;
    virtual void unhideApplication() = 0;
    virtual void activateApplication() = 0;
};

/// A workspace that knows of no other application and does nothing.
class InertWorkspace : public WorkspaceControlling {
public:
    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    void activate(const RunningApplication&) override {}
    void hideApplication() override {}
    void unhideApplication() override {}
    void activateApplication() override {}
};

}  // namespace lirva
