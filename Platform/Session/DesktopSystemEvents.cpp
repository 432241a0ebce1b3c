/*
 * Turns logind's sleep signal and Qt's activation state into callbacks. Both sources end in
 * `emitEvent`, which runs the handlers registered for that event. Each registration stays in
 * `m_handlers` under its own id until the token returned for it is released.
 */
#include "Session/DesktopSystemEvents.hpp"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPointer>

#include <vector>

namespace lirva {

DesktopSystemEvents::DesktopSystemEvents(QObject* parent)
    : QObject(parent)
{
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                emitEvent(Event::didBecomeActive);
            }
        });
    }
}

ObserverToken DesktopSystemEvents::observe(Event event, std::function<void()> handler)
{
    const quint64 id = m_nextID++;
    m_handlers.emplace(id, std::make_pair(event, std::move(handler)));
    QPointer<DesktopSystemEvents> weak(this);
    // A shared pointer runs its deleter even when it holds null, so the last copy of the token to
    // go erases the handler. If this object went first, the weak pointer is null and nothing is
    // erased.
    return std::shared_ptr<void>(nullptr, [weak, id](void*) {
        if (weak) {
            weak->m_handlers.erase(id);
        }
    });
}

void DesktopSystemEvents::prepareForSleep(bool sleeping)
{
    // logind sends true before sleeping and false after waking.
    emitEvent(sleeping ? Event::willSleep : Event::didWake);
}

void DesktopSystemEvents::emitEvent(Event event)
{
    // Handlers may add or drop observations while they run.
    std::vector<std::function<void()>> handlers;
    for (const auto& [id, entry] : m_handlers) {
        if (entry.first == event) {
            handlers.push_back(entry.second);
        }
    }
    for (const auto& handler : handlers) {
        handler();
    }
}

}  // namespace lirva
