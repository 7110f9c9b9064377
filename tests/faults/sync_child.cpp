// Runs a repeated synchronisation ("Sync again" answered "Yes") against the local back office, for the test that
// kills it part-way:
//   sync_child <stores folder> <back office state folder>
// Opens the stores as the test lays them out (key-value store, preferences and record store in the folder),
// prints "PAGE <fetched>" after every catalogue page and "DONE <outcome>" at the end.
#include "app/controller/controllers.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/child_stores.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <cstdio>

namespace {
struct AnswerYes : ProductSyncDialogs {
  QCoro::Task<bool> showSyncConfirmationDialog() override { co_return true; }
};
} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <stores folder> <back office state folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString office = QString::fromLocal8Bit(argv[2]);
  openChildStores(folder, office);

  AnswerYes yes;
  ProductSyncDialogs::setInstance(&yes);
  ProductSyncManager::setStartDelay(0);
  controllers::registerEntryLate(); // the catalogue synchronisation, as the entry sequence registers it
  ProductSyncManager &manager = ProductSyncManager::instance();
  QObject::connect(&manager.fetchedCount, &ObservableBase::changed, &app, [&manager] {
    if (!manager.isSyncing.value() || manager.fetchedCount.value() == 0) return;
    std::printf("PAGE %d\n", manager.fetchedCount.value());
    std::fflush(stdout);
  });
  startLater([&manager]() -> QCoro::Task<void> {
    const SyncOutcome outcome = co_await manager.syncProducts();
    std::printf("DONE %s\n", outcome.completed() ? "completed" : qPrintable(outcome.error));
    std::fflush(stdout);
    QCoreApplication::exit(0);
  }, "repeated synchronisation");
  return app.exec();
}
