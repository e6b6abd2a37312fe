#pragma once

namespace virel {

// The two SQL dialects the workbench speaks. Quoting, comments and parameter markers differ between them, so
// every rule that reads SQL text is told which one it reads.
enum class SqlDialect { postgres, mysql };

}  // namespace virel
