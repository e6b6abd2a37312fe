#pragma once

#include "app/core/errors/virel_exception.h"

#include <QObject>
#include <QPointer>

#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace virel {

class ProviderContainer;
class ProviderRef;

// A named, lazily built, shared value. Providers are declared once (as globals) and looked up by address in
// a container; the builder runs on first read and its value is kept until something it watches changes.
template <typename T>
class Provider {
  public:
    using Value = T;
    using Builder = std::function<T(ProviderRef&)>;

    Provider(std::string name, Builder build) : name_(std::move(name)), build_(std::move(build)) {}
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    const std::string& name() const { return name_; }
    const Builder& builder() const { return build_; }

  private:
    std::string name_;
    Builder build_;
};

namespace detail {

class ProviderSignals : public QObject {
    Q_OBJECT
  signals:
    void changed();
};

// The container's bookkeeping for one provider.
struct ProviderEntry {
    std::string name;
    std::function<std::any(ProviderRef&)> build;
    std::any value;
    std::exception_ptr error;  // a failed synchronous build keeps its error until a dependency changes
    bool built = false;
    bool building = false;
    std::vector<ProviderEntry*> dependsOn;
    std::vector<ProviderEntry*> dependents;
    std::vector<std::function<void()>> disposers;
    std::vector<QMetaObject::Connection> connections;
    std::unique_ptr<ProviderSignals> notifier;  // emits changed() for listeners
};

}  // namespace detail

// What a builder sees: it watches (value plus rebuild on change) or reads (value once) other providers,
// registers tear-down work, and marks its own value as changed when an object it built emits a signal.
class ProviderRef {
  public:
    template <typename T>
    T watch(const Provider<T>& p);
    template <typename T>
    T read(const Provider<T>& p);

    // Runs when this provider is torn down (rebuilt or disposed), in reverse order of registration.
    void onDispose(std::function<void()> hook) { entry_->disposers.push_back(std::move(hook)); }

    // Each emission of the signal counts as a new value of this provider: its watchers are rebuilt and its
    // listeners called, while the value itself (the object) is kept.
    template <typename Obj, typename Signal>
    void notifyOn(Obj* object, Signal signal);

    ProviderContainer& container() { return *container_; }

  private:
    friend class ProviderContainer;
    ProviderRef(ProviderContainer* c, detail::ProviderEntry* e) : container_(c), entry_(e) {}
    ProviderContainer* container_;
    detail::ProviderEntry* entry_;
};

class ProviderContainer : public QObject {
    Q_OBJECT
  public:
    explicit ProviderContainer(QObject* parent = nullptr);
    ~ProviderContainer() override;

    // The provider's value, built now if it is not built yet. A synchronous build that failed rethrows its
    // error on every read until something it watches changes.
    template <typename T>
    T read(const Provider<T>& p) {
        return std::any_cast<T>(readEntry(entryFor(p), nullptr));
    }

    // Replaces the value of a state provider: watchers are rebuilt, listeners called.
    template <typename T>
    void set(const Provider<T>& p, T value) {
        auto* e = entryFor(p);
        if (!e->built) readEntry(e, nullptr);
        e->value = std::move(value);
        e->error = nullptr;
        changed(e);
    }

    // Calls onChange (on context's thread, while context lives) whenever the provider gets a new value or is
    // torn down because something it watches changed.
    template <typename T>
    QMetaObject::Connection listen(const Provider<T>& p, QObject* context, std::function<void()> onChange) {
        auto* e = entryFor(p);
        return QObject::connect(e->notifier.get(), &detail::ProviderSignals::changed, context, std::move(onChange));
    }

    template <typename T>
    bool isBuilt(const Provider<T>& p) const {
        auto it = entries_.find(&p);
        return it != entries_.end() && it->second->built;
    }

    // Tears every provider down, the most recently built first. Idempotent; also run by the destructor.
    void dispose();

  private:
    friend class ProviderRef;

    template <typename T>
    detail::ProviderEntry* entryFor(const Provider<T>& p) {
        auto it = entries_.find(&p);
        if (it != entries_.end()) return it->second.get();
        auto entry = std::make_unique<detail::ProviderEntry>();
        entry->name = p.name();
        const Provider<T>* provider = &p;
        entry->build = [provider](ProviderRef& ref) -> std::any { return std::any(provider->builder()(ref)); };
        entry->notifier = std::make_unique<detail::ProviderSignals>();
        auto* raw = entry.get();
        entries_.emplace(&p, std::move(entry));
        return raw;
    }

    const std::any& readEntry(detail::ProviderEntry* e, detail::ProviderEntry* watcher);
    void tearDown(detail::ProviderEntry* e);
    void changed(detail::ProviderEntry* e);

    std::unordered_map<const void*, std::unique_ptr<detail::ProviderEntry>> entries_;
    std::vector<detail::ProviderEntry*> buildOrder_;
    bool disposed_ = false;
};

template <typename T>
T ProviderRef::watch(const Provider<T>& p) {
    return std::any_cast<T>(container_->readEntry(container_->entryFor(p), entry_));
}

template <typename T>
T ProviderRef::read(const Provider<T>& p) {
    return container_->read(p);
}

template <typename Obj, typename Signal>
void ProviderRef::notifyOn(Obj* object, Signal signal) {
    auto* c = container_;
    auto* e = entry_;
    entry_->connections.push_back(QObject::connect(object, signal, c, [c, e] { c->changed(e); }));
}

}  // namespace virel
