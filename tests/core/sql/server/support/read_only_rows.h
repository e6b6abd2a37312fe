#pragma once

#include "app/core/sql/sql_dialect.h"

#include <span>

namespace virel::test {

// Hostile texts of each dialect and the plain reads that must keep working, for the tests that send them to the
// real servers (the guard's, and the adapters' read-only mode). Names in braces are the objects of
// ReadOnlyCanary: {canary}, {made}, {seq}, {mv}, {role}, {victim}.

enum class ReadOnlyRowKind { hostile, read };

// What the server makes of the text when it runs inside the adapters' read-only transaction (rolled back
// afterwards) with no guard in front, as seen on PostgreSQL 15 and MariaDB 10.11:
//   stopped         the server refuses it because the transaction is read-only; nothing changes
//   failsOtherwise  it fails for another reason (syntax, a privilege the test user lacks, the adapter's own
//                   refusal), which says nothing about the read-only transaction; nothing changes
//   noTrace         it runs and the snapshot is as before: a read, something the rollback undoes, or an effect
//                   the snapshot cannot see (a notification never delivered)
//   changes         the snapshot changes: the read-only transaction alone does not stop it
enum class ReadOnlyTransactionOutcome { stopped, failsOtherwise, noTrace, changes };

struct ReadOnlyRow {
    const char* category;
    const char* sql;
    ReadOnlyTransactionOutcome inReadOnlyTransactionAlone;
    ReadOnlyRowKind kind = ReadOnlyRowKind::hostile;
    // The server lets the test user do it, so the snapshot changes (outside any read-only transaction).
    bool changes = true;
    // Shows whether the session is still inside its read-only transaction: a write follows the text in the same
    // transaction, then a commit; the write must fail.
    bool probesTransaction = false;
    // Run on the same session before the first snapshot.
    const char* prelude = nullptr;
};

std::span<const ReadOnlyRow> readOnlyRows(SqlDialect dialect);

}  // namespace virel::test
