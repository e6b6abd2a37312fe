/*
 * Builds provider values on first read, records who watches whom, and takes values down when
 * something they watch changes. A read with a watcher links the two entries both ways; changed()
 * follows those links, and a watcher torn down that way is built again on its next read. An entry
 * joins the build order only when its build ends, behind what it watches, so dispose() can unwind
 * from the back.
 */
#include "app/core/di/provider_container.h"

#include "app/core/logging/virel_logger.h"

#include <algorithm>

namespace virel {

ProviderContainer::ProviderContainer(QObject* parent) : QObject(parent) {}

ProviderContainer::~ProviderContainer() { dispose(); }

const std::any& ProviderContainer::readEntry(detail::ProviderEntry* e, detail::ProviderEntry* watcher) {
    if (disposed_) throw StateError(QStringLiteral("provider container disposed"));
    // Linked before the build, so a watcher whose dependency fails to build is still torn down,
    // and so tried again, when that dependency changes.
    if (watcher && std::find(watcher->dependsOn.begin(), watcher->dependsOn.end(), e) == watcher->dependsOn.end()) {
        watcher->dependsOn.push_back(e);
        e->dependents.push_back(watcher);
    }
    if (!e->built) {
        if (e->building) throw StateError(QString::fromStdString("provider cycle at " + e->name));
        e->building = true;
        ProviderRef ref(this, e);
        try {
            e->value = e->build(ref);
            e->error = nullptr;
        } catch (...) {
            e->value.reset();
            e->error = std::current_exception();
        }
        e->building = false;
        e->built = true;
        buildOrder_.push_back(e);
    }
    if (e->error) std::rethrow_exception(e->error);
    return e->value;
}

void ProviderContainer::tearDown(detail::ProviderEntry* e) {
    if (!e->built) return;
    e->built = false;
    for (auto& c : e->connections) QObject::disconnect(c);
    e->connections.clear();
    auto disposers = std::move(e->disposers);
    e->disposers.clear();
    for (auto it = disposers.rbegin(); it != disposers.rend(); ++it) {
        try {
            (*it)();
        } catch (const std::exception& ex) {
            logError(QStringLiteral("Provider dispose failed"), ex);
        }
    }
    for (auto* dep : e->dependsOn) {
        auto& list = dep->dependents;
        list.erase(std::remove(list.begin(), list.end(), e), list.end());
    }
    e->dependsOn.clear();
    e->value.reset();
    e->error = nullptr;
    buildOrder_.erase(std::remove(buildOrder_.begin(), buildOrder_.end(), e), buildOrder_.end());
}

void ProviderContainer::changed(detail::ProviderEntry* e) {
    // Watchers are torn down (and rebuilt on their next read) before anyone hears of the change.
    const auto dependents = e->dependents;
    // The walk needs a copy, because tearDown takes d out of e's own list.
    for (auto* d : dependents) {
        // If B and C watch A, and C also watches B, tearing down B already took C with it.
        if (!d->built) continue;
        tearDown(d);
        changed(d);
    }
    emit e->notifier->changed();
}

void ProviderContainer::dispose() {
    if (disposed_) return;
    while (!buildOrder_.empty()) tearDown(buildOrder_.back());
    disposed_ = true;
}

}  // namespace virel
