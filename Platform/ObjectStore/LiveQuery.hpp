#pragma once

#include "ObjectStore/FetchDescriptor.hpp"
#include "ObjectStore/ModelContext.hpp"
#include "ObjectStore/ObjectStoreError.hpp"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lirva {

/// A fetch that stays current: it runs once when made, and again after
/// saves that wrote records of its type and after rollbacks of its context.
/// Its results are current whenever they are read; `onChange` follows once
/// the event loop runs, once for a burst of changes. A failed fetch keeps
/// the last results and reports its error. Main thread only; the query must
/// not outlive its context.
template <class M>
class LiveQuery {
public:
    LiveQuery(ModelContext& context, FetchDescriptor<M> descriptor, std::function<void()> onChange = {})
        : onChange(std::move(onChange))
        , m_context(&context)
        , m_descriptor(std::move(descriptor))
        , m_receiver(std::make_unique<QObject>())
    {
        m_context->observeChanges<M>(m_receiver.get(), [this] { m_stale = true; }, ModelContext::Delivery::immediate);
        m_context->observeChanges<M>(m_receiver.get(), [this] { catchUp(); });
        fetch();
    }

    LiveQuery(const LiveQuery&) = delete;
    LiveQuery& operator=(const LiveQuery&) = delete;

    const std::vector<std::shared_ptr<M>>& results() const
    {
        fetchIfStale();
        return m_results;
    }
    const std::optional<ObjectStoreError>& error() const
    {
        fetchIfStale();
        return m_error;
    }
    ModelContext& context() const { return *m_context; }

    /// Fetches again and reports the change.
    void refresh()
    {
        fetch();
        if (onChange) {
            onChange();
        }
    }

    /// Called after every fetch that a change of the store caused.
    std::function<void()> onChange;

private:
    void catchUp()
    {
        fetchIfStale();
        if (onChange) {
            onChange();
        }
    }

    void fetchIfStale() const
    {
        if (m_stale) {
            const_cast<LiveQuery*>(this)->fetch();
        }
    }

    void fetch()
    {
        m_stale = false;
        auto fetched = m_context->fetch<M>(m_descriptor);
        if (!fetched) {
            m_error = fetched.error();
            return;
        }
        m_error.reset();
        m_results = std::move(*fetched);
    }

    ModelContext* m_context;
    FetchDescriptor<M> m_descriptor;
    std::vector<std::shared_ptr<M>> m_results;
    std::optional<ObjectStoreError> m_error;
    bool m_stale = false;
    // Ends the connections with the query.
    std::unique_ptr<QObject> m_receiver;
};

}  // namespace lirva
