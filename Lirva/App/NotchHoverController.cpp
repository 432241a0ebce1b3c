#include "App/NotchHoverController.hpp"

#include "App/ObservedValue.hpp"

#include <QPointer>

namespace lirva {
namespace {

bool isResting(NotchPresentation presentation)
{
    return presentation == NotchPresentation::idleTarget || isCompact(presentation);
}

bool isCollapsible(NotchPresentation presentation)
{
    return presentation == NotchPresentation::callPrompt || presentation == NotchPresentation::expandedTabs
           || presentation == NotchPresentation::expandedCapture;
}

}  // namespace

NotchHoverController::NotchHoverController(Collaborators collaborators, std::uint64_t expansionDelayNanoseconds,
                                           std::uint64_t collapseDelayNanoseconds, QObject* parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
    , m_expansionDelayNanoseconds(expansionDelayNanoseconds)
    , m_collapseDelayNanoseconds(collapseDelayNanoseconds)
{
}

void NotchHoverController::setPointerInside(bool value)
{
    setObserved(this, m_isPointerInside, value, &NotchHoverController::pointerInsideChanged);
}

void NotchHoverController::pointerEntered()
{
    setPointerInside(true);
    m_collapseTask.cancel();
    if (!isResting(m_collaborators.presentation())) {
        return;
    }
    QPointer<NotchHoverController> weak(this);
    m_expansionTask.start(std::chrono::nanoseconds(m_expansionDelayNanoseconds), [weak] {
        if (weak && weak->m_isPointerInside && isResting(weak->m_collaborators.presentation())) {
            weak->m_collaborators.expand();
        }
    });
}

void NotchHoverController::pointerExited()
{
    setPointerInside(false);
    m_expansionTask.cancel();
    scheduleCollapse();
}

void NotchHoverController::scheduleCollapse()
{
    // The pointer leaving closes only a notch the user is not working in
    // with the keyboard: neither typing nor working the panel from the
    // keyboard (Tab between its controls, or a panel opened from the
    // keyboard or by an accessibility action). A click that gave the panel
    // the keyboard leaves it to the pointer.
    if (m_isPointerInside || m_collaborators.isTextEntryActive() || m_isWorkedFromKeyboard
        || !isCollapsible(m_collaborators.presentation())) {
        return;
    }
    QPointer<NotchHoverController> weak(this);
    m_collapseTask.start(std::chrono::nanoseconds(m_collapseDelayNanoseconds), [weak] {
        if (weak && !weak->m_isPointerInside && !weak->m_collaborators.isTextEntryActive()
            && !weak->m_isWorkedFromKeyboard) {
            weak->m_collaborators.collapse();
        }
    });
}

void NotchHoverController::setTextEntryActive(bool active)
{
    m_collaborators.setTextEntryActive(active);
    if (active) {
        m_collapseTask.cancel();
        return;
    }
    if (m_collaborators.presentation() == NotchPresentation::expandedTabs && !m_collaborators.isFocusTabSelected()) {
        return;
    }
    scheduleCollapse();
}

void NotchHoverController::setWorkedFromKeyboard(bool worked)
{
    if (m_isWorkedFromKeyboard == worked) {
        return;
    }
    m_isWorkedFromKeyboard = worked;
    if (worked) {
        m_collapseTask.cancel();
        return;
    }
    scheduleCollapse();
}

}  // namespace lirva
