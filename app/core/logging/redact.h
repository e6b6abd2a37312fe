#pragma once

#include <QString>

namespace virel {

// Removes credentials from a text before it reaches the log: private-key blocks, credential assignments
// (password=..., token: ..., Authorization: ...) and the user information of database addresses.
QString redact(const QString& text);

}  // namespace virel
