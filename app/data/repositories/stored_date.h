#pragma once

#include "app/domain/entities/timestamp.h"

#include <optional>
#include <string_view>

namespace virel {

// A date column's stored UTF-8 text as Timestamp::parse reads it. The form the vault writes for UTC
// ("2024-03-01T10:20:30.123Z") is read without the general parser's regular expression, which cost more than the
// rest of an asset row.
std::optional<Timestamp> readStoredDate(std::string_view utf8);

}  // namespace virel
