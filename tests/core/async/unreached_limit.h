#pragma once

#include <chrono>

namespace virel::test {

// A time limit the raced work is not meant to reach: generous, so that a slow machine never runs into it.
inline constexpr std::chrono::milliseconds kUnreachedLimit = std::chrono::seconds(60);

}  // namespace virel::test
