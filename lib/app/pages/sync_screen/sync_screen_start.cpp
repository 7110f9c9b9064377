#include "app/pages/sync_screen/sync_screen_start.h"

#include "app/controller/product_sync/product_sync_manager.h"
#include "app/pages/sync_screen/sync_progress_block.h"
#include "core/task.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

void startSyncScreen(QWidget *screen, SyncProgressBlock *progress, ProductSyncManager *manager,
                     std::function<void()> refresh, std::function<QCoro::Task<void>()> run, const char *what) {
  if (manager) {
    QObject::connect(&manager->fetchedCount, &ObservableBase::changed, screen, refresh);
    QObject::connect(&manager->totalCount, &ObservableBase::changed, screen, refresh);
  }
  refresh();
  progress->startAnimation();
  // The screen is the timer's context: a screen gone before the next loop turn starts nothing. The function
  // that starts the work is no coroutine, so no coroutine reads a capture of a function that has ended.
  QTimer::singleShot(0, screen, [run = std::move(run), what] { startTask(run(), what); });
}
