#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

namespace virel {

// The function names of the connected PostgreSQL database, as its catalogue (pg_proc, every schema) lists
// them, in lower case: the volatile ones (provolatile 'v') and the others. In read-only mode a call of a
// volatile function is refused unless it is one of the harmless few, and so is a call of a name the
// catalogue did not hold (a function made since it was read). Without a catalogue (known false) every call is
// refused. MariaDB needs none: its reading built-in functions are a fixed list.
struct SqlVolatileFunctions {
    QSet<QString> volatileNames;
    QSet<QString> otherNames;
    bool known = false;

    static SqlVolatileFunctions fromNames(const QStringList& volatileNames, const QStringList& otherNames);
};

// Whether a text may run in read-only mode, and why not. reason is empty when allowed; otherwise a short
// description of the first refusal found, shown after "只读模式".
struct SqlReadOnlyVerdict {
    bool allowed = false;
    QString reason;

    static SqlReadOnlyVerdict allow() { return {true, {}}; }
    static SqlReadOnlyVerdict refuse(QString why) { return {false, std::move(why)}; }
};

// The volatile PostgreSQL functions that only read (the clock, random numbers, sizes and positions), which
// read-only mode lets a statement call although the catalogue lists them as volatile.
std::span<const char* const> harmlessVolatilePgFunctions();
bool isHarmlessVolatilePgFunction(QStringView name);

// The MariaDB built-in functions (and the keywords written like calls) that only read. In read-only mode any
// other name followed by "(" is refused: a stored function, a lock or a sequence call.
bool isReadingMysqlFunction(QStringView name);

}  // namespace virel
