#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace virel::test {

// A variable that scripts/test sets for the server tests; throws, naming it, when it is missing or empty.
inline QString requireEnv(const char* name) {
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty()) {
        throw std::runtime_error(std::string(name) +
                                 " is not set: run the server tests through scripts/test, which starts their servers");
    }
    return value;
}

}  // namespace virel::test
