#pragma once

#include "Session/SystemEventsObserving.hpp"

#include <QObject>

#include <map>

namespace lirva {

/// Wake and sleep from logind's PrepareForSleep signal on the system bus
/// (when there is one), and activation from the application's state.
class DesktopSystemEvents : public QObject, public SystemEventsObserving {
    Q_OBJECT

public:
    explicit DesktopSystemEvents(QObject* parent = nullptr);

    ObserverToken observe(Event event, std::function<void()> handler) override;

private slots:
    void prepareForSleep(bool sleeping);

private:
    void emitEvent(Event event);

    quint64 m_nextID = 1;
    std::map<quint64, std::pair<Event, std::function<void()>>> m_handlers;
};

}  // namespace lirva
