#pragma once

#include <QString>

#include <QtGlobal>

#include <optional>
#include <type_traits>
#include <utility>

namespace lirva {

class ModelContext;
struct EntityDescription;
template <class T>
class Tracked;
class DeferredText;

namespace detail {
template <class T>
inline constexpr bool isTracked = false;
template <class T>
inline constexpr bool isTracked<Tracked<T>> = true;

template <class T>
inline constexpr bool holdsOptional = false;
template <class T>
inline constexpr bool holdsOptional<std::optional<T>> = true;
}  // namespace detail

/// The identity of a saved record: its type and its key in the store. A
/// record that was inserted but not yet saved has key 0.
struct PersistentIdentifier {
    QString entityName;
    qint64 key = 0;

    bool isTemporary() const { return key == 0; }
    bool operator==(const PersistentIdentifier&) const = default;
};

/// Base of every record type kept in the object store.
///
/// A record type derives from this class, keeps each stored property in a
/// `Tracked` member bound to the record and describes them once in a static
/// `entity()` (see EntityDescription.hpp):
///
///     class InboxItem : public PersistentModel {
///     public:
///         Tracked<QString> text{this};
///         Tracked<bool> isCompleted{this};
///     };
///
/// Records are shared by pointer: a context hands out one object per stored
/// record for as long as someone holds it, so identity follows the record,
/// not its contents. Writing a stored property tells the context that the
/// record may have changed; a save compares only those records.
class PersistentModel {
public:
    PersistentModel() = default;
    PersistentModel(const PersistentModel&) = delete;
    PersistentModel& operator=(const PersistentModel&) = delete;
    virtual ~PersistentModel();

    PersistentIdentifier persistentModelID() const;

    /// The context that holds this record, or none once it was deleted and
    /// saved, or removed before its first save, or rolled back from an insert.
    ModelContext* modelContext() const { return m_context; }

    /// True after a deletion of this record was saved.
    bool isDeleted() const { return m_deleted; }

private:
    friend class ModelContext;
    template <class T>
    friend class Tracked;
    friend class DeferredText;

    /// Reads the whole of `text`, a property of this record, from its row.
    bool loadText(const DeferredText& text) const;

    /// Called before a stored property is written.
    void willWrite()
    {
        if (m_context != nullptr && !m_isPending) {
            notePossibleChange();
        }
    }
    void notePossibleChange();

    ModelContext* m_context = nullptr;
    const EntityDescription* m_entity = nullptr;
    qint64 m_key = 0;
    bool m_deleted = false;
    /// The context keeps this record among its unsaved changes (inserted,
    /// deleted or written since the last save), so writes need not tell it.
    bool m_isPending = false;
};

/// A stored property of a record. Reads see the value (`get()`, the
/// conversion to `const T&`, `->`, comparisons); every write goes through an
/// assignment (or `reset()` of a property that may hold no value) and first
/// tells the record's context. There is no other way to change the value in
/// place, so no change escapes the next save.
template <class T>
class Tracked {
    static constexpr bool isOptional = detail::holdsOptional<T>;

public:
    /// Binds the property to its record: `Tracked<QString> text{this};`.
    explicit Tracked(PersistentModel* owner, T value = T())
        : m_owner(owner)
        , m_value(std::move(value))
    {
    }

    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked& other)
    {
        if (this != &other) {
            m_owner->willWrite();
            m_value = other.m_value;
        }
        return *this;
    }

    template <class U = T>
        requires(!detail::isTracked<std::remove_cvref_t<U>> && std::is_assignable_v<T&, U &&>)
    Tracked& operator=(U&& value)
    {
        m_owner->willWrite();
        m_value = std::forward<U>(value);
        return *this;
    }

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }

    const T* operator->() const
        requires(!isOptional)
    {
        return &m_value;
    }

    // A property that may hold no value reads like std::optional.
    bool has_value() const
        requires isOptional
    {
        return m_value.has_value();
    }
    explicit operator bool() const
        requires isOptional
    {
        return m_value.has_value();
    }
    const auto& operator*() const
        requires isOptional
    {
        return *m_value;
    }
    const auto* operator->() const
        requires isOptional
    {
        return &*m_value;
    }
    const auto& value() const
        requires isOptional
    {
        return m_value.value();
    }
    template <class U>
    auto value_or(U&& fallback) const
        requires isOptional
    {
        return m_value.value_or(std::forward<U>(fallback));
    }
    void reset()
        requires isOptional
    {
        m_owner->willWrite();
        m_value.reset();
    }

    friend bool operator==(const Tracked& a, const Tracked& b) { return a.m_value == b.m_value; }
    friend bool operator==(const Tracked& a, const T& b) { return a.m_value == b; }
    template <class U>
        requires(!detail::isTracked<U>) && requires(const T& a, const U& b) { a == b; }
    friend bool operator==(const Tracked& a, const U& b)
    {
        return a.m_value == b;
    }

private:
    PersistentModel* m_owner;
    T m_value;
};

/// A stored text that a fetch reads whole only when it is short. Of a longer
/// one the record first holds its start (`preview()`, several thousand
/// characters: more than a list shows of it); the first read of the text
/// itself (`get()`, the conversion to `const QString&`, `load()`) reads it
/// from the record's row. Assigning a text replaces it as `Tracked` does.
/// A save writes only properties that changed, and a text that was never
/// read never is written, so its start never replaces the stored text.
class DeferredText {
public:
    explicit DeferredText(PersistentModel* owner, QString value = QString())
        : m_owner(owner)
        , m_value(std::move(value))
    {
    }

    DeferredText(const DeferredText&) = delete;
    DeferredText& operator=(const DeferredText& other)
    {
        if (this != &other) {
            *this = other.get();
        }
        return *this;
    }

    template <class U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, DeferredText> && std::is_assignable_v<QString&, U &&>)
    DeferredText& operator=(U&& value)
    {
        m_owner->willWrite();
        m_value = std::forward<U>(value);
        m_isPreview = false;
        return *this;
    }

    const QString& get() const
    {
        load();
        return m_value;
    }
    operator const QString&() const { return get(); }
    const QString* operator->() const { return &get(); }

    /// The text, or its start while the rest is unread: what a list shows.
    const QString& preview() const { return m_value; }
    bool isLoaded() const { return !m_isPreview; }
    /// Reads the whole text when only its start is held. False when it could
    /// not be read (the row is gone, or the record left its context); the
    /// text then stays its start, and reads give that start.
    bool load() const { return !m_isPreview || m_owner->loadText(*this); }

    friend bool operator==(const DeferredText& a, const DeferredText& b) { return a.get() == b.get(); }
    friend bool operator==(const DeferredText& a, const QString& b) { return a.get() == b; }
    template <class U>
        requires(!std::is_same_v<U, DeferredText>) && requires(const QString& a, const U& b) { a == b; }
    friend bool operator==(const DeferredText& a, const U& b)
    {
        return a.get() == b;
    }

private:
    friend class ModelContext;

    PersistentModel* m_owner;
    mutable QString m_value;
    /// `m_value` is the start of the stored text of field `m_field`.
    mutable bool m_isPreview = false;
    mutable std::size_t m_field = 0;
};

}  // namespace lirva
