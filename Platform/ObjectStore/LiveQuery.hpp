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

/// A fetch that stays current: it runs once when made and again after every
/// save that wrote records of its type and after every rollback of its
/// context, then calls `onChange`. A failed fetch keeps the last results and
/// reports its error. Main thread only; the query must not outlive its
/// context.
template <class M>
class LiveQuery {
public:
    LiveQuery(ModelContext& context, FetchDescriptor<M> descriptor, std::function<void()> onChange = {})
        : onChange(std::move(onChange))
        , m_context(&context)
        , m_descriptor(std::move(descriptor))
        , m_receiver(std::make_unique<QObject>())
    {
        m_context->observeChanges<M>(m_receiver.get(), [this] { refresh(); });
        fetch();
    }

    LiveQuery(const LiveQuery&) = delete;
    LiveQuery& operator=(const LiveQuery&) = delete;

    const std::vector<std::shared_ptr<M>>& results() const { return m_results; }
    const std::optional<ObjectStoreError>& error() const { return m_error; }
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
    void fetch()
    {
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
    // Ends the connections with the query.
    std::unique_ptr<QObject> m_receiver;
};

}  // namespace lirva
