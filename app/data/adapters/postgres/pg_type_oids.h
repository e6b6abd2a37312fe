#pragma once

#include <libpq-fe.h>

namespace virel::pg_type_oids {

// The built-in type identifiers of the PostgreSQL catalogue (pg_type.oid), fixed across versions.
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;

}  // namespace virel::pg_type_oids
