#pragma once

#include "app/core/errors/virel_exception.h"
#include "tests/support/coro.h"

#include <QString>

namespace virel::test {

// Runs the task; returns the code of the VirelException it fails with ("null" for one without a code), or ""
// when it succeeds. Any other error passes through. message, when given, receives the exception's message.
template <typename T>
QString failureCode(QCoro::Task<T> task, QString* message = nullptr) {
    try {
        await(std::move(task));
    } catch (const VirelException& e) {
        if (message) *message = e.message();
        return e.code().value_or(QStringLiteral("null"));
    }
    return {};
}

}  // namespace virel::test
