/*
 * Offers the backup service as a future that completes once the vault's database is open.
 */
#include "app/application/backup/backup_providers.h"

#include "app/core/async/task_future.h"
#include "app/data/database/database_provider.h"

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {
// Takes the future by value so that the coroutine owns it: the provider's function returns while
// this may still be waiting.
QCoro::Task<std::shared_ptr<EncryptedBackup>> backupOver(QFuture<std::shared_ptr<VirelDatabase>> database) {
    std::shared_ptr<VirelDatabase> db = co_await database;
    co_return std::make_shared<EncryptedBackup>(db);
}
}  // namespace

Provider<QFuture<std::shared_ptr<EncryptedBackup>>> backupProvider{
    "backupProvider", [](ProviderRef& ref) { return toFuture(backupOver(ref.watch(databaseProvider))); }};

}  // namespace virel
