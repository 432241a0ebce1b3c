#pragma once

#include "Workspace/WorkspaceControlling.hpp"

#include <QObject>

#include <optional>

namespace lirva {

/// Remembers the application that was in front before the notch or the
/// capture field took the keyboard, and gives the keyboard back to it when
/// that interaction ends. This application's own windows in front are never
/// remembered.
///
/// Main thread only.
class PreviousApplicationRestorer : public QObject {
    Q_OBJECT

public:
    explicit PreviousApplicationRestorer(WorkspaceControlling& workspace, QObject* parent = nullptr);

    /// The application remembered last, until it has the keyboard back.
    const std::optional<RunningApplication>& previouslyActiveApplication() const { return m_application; }
    /// The remembered application gets the keyboard back when the current
    /// interaction ends.
    bool shouldRestore() const { return m_shouldRestore; }
    void setShouldRestore(bool value);

    /// Remembers the application in front and asks for its return, unless
    /// it is this application.
    void rememberFrontmostApplication();
    /// Activates the remembered application when its return was asked for;
    /// either way forgets it and the request.
    void giveKeyboardBack();

signals:
    void shouldRestoreChanged();

private:
    WorkspaceControlling& m_workspace;
    std::optional<RunningApplication> m_application;
    bool m_shouldRestore = false;
};

}  // namespace lirva
