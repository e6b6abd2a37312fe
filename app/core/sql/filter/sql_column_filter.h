#pragma once

#include <QString>

namespace virel {

enum class SqlFilterOp {
    eq,
    ne,
    gt,
    gte,
    lt,
    lte,
    contains,
    startsWith,
    endsWith,
    isNull,
    isNotNull,
    isEmpty,
    isNotEmpty,
};

// One condition on a column of the open table. value is the operand as typed, and empty for the operators
// that take none (isNull, isNotNull, isEmpty, isNotEmpty).
struct SqlColumnFilter {
    QString column;
    SqlFilterOp op = SqlFilterOp::eq;
    QString value;

    friend bool operator==(const SqlColumnFilter&, const SqlColumnFilter&) = default;
};

}  // namespace virel
