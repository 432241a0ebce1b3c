/*
 * Keeps a remembered application and a separate request for its return; the keyboard goes back
 * only when both are present, and giving it back clears both.
 */
#include "App/PreviousApplicationRestorer.hpp"

#include "App/ObservedValue.hpp"

#include <QCoreApplication>

namespace lirva {

PreviousApplicationRestorer::PreviousApplicationRestorer(WorkspaceControlling& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
{
}

void PreviousApplicationRestorer::setShouldRestore(bool value)
{
    setObserved(this, m_shouldRestore, value, &PreviousApplicationRestorer::shouldRestoreChanged);
}

void PreviousApplicationRestorer::rememberFrontmostApplication()
{
    const auto frontmost = m_workspace.frontmostApplication();
    // With this process in front, whatever was remembered and requested earlier stays as it was.
    if (frontmost && frontmost->processIdentifier == QCoreApplication::applicationPid()) {
        return;
    }
    // This may store nothing when no application is known; giveKeyboardBack() then activates none.
    m_application = frontmost;
    setShouldRestore(true);
}

void PreviousApplicationRestorer::giveKeyboardBack()
{
    if (m_shouldRestore && m_application) {
        m_workspace.activate(*m_application);
    }
    m_application.reset();
    setShouldRestore(false);
}

}  // namespace lirva
