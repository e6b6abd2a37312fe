#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace virel {

// The platform's protected storage, reduced to what the vault needs: one text per entry name. The program
// holds one implementation (over the desktop keyring); tests substitute their own.
class KeyStore {
  public:
    virtual ~KeyStore() = default;

    // The stored text, or nullopt when the store answered that it holds no such entry. Every other outcome (the
    // store is locked, missing or refused access) fails: a key that could not be read must never look absent.
    virtual QCoro::Task<std::optional<QString>> read(QString entry) = 0;
    virtual QCoro::Task<void> write(QString entry, QString value) = 0;
    // Deletes the entry; one that is not there is no failure.
    virtual QCoro::Task<void> remove(QString entry) = 0;
};

}  // namespace virel
