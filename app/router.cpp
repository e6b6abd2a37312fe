/*
 * Holds the current location and keeps it in line with the lock state: go() passes a requested
 * location through redirect() and emits locationChanged when the result differs from the stored
 * one.
 */
#include "app/router.h"

namespace virel {

Router::Router(std::function<bool()> isUnlocked, QObject* parent)
    : QObject(parent), isUnlocked_(std::move(isUnlocked)) {
    location_ = isUnlocked_() ? kAppLocation : kVaultLocation;
}

QString Router::redirect(bool unlocked, const QString& location) {
    if (!unlocked && location != kVaultLocation) return kVaultLocation;
    if (unlocked && location == kVaultLocation) return kAppLocation;
    // A null string means no redirect; go() tests isNull() for it.
    return {};
}

void Router::go(const QString& location) {
    const QString target = redirect(isUnlocked_(), location);
    const QString next = target.isNull() ? location : target;
    if (next == location_) return;
    location_ = next;
    emit locationChanged(location_);
}

void Router::refresh() { go(location_); }

}  // namespace virel
