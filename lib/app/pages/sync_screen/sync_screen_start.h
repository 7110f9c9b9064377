#pragma once
// The start-up the two synchronisation screens share (the first-sync screen and the store-change screen): the
// progress block follows the product synchronisation's counts, its stripes turn while the screen lives, and the
// screen's work starts once the screen is in place.
#include <QCoro/QCoroTask>
#include <functional>

class ProductSyncManager;
class SyncProgressBlock;
class QWidget;

// `refresh` runs now and again whenever the manager's fetched or total count changes, while `screen` lives;
// `progress` (a child of `screen`) starts turning; `run` starts on the next loop turn, after the screen has been
// put in place, unless `screen` is gone by then. A failure of `run` is logged and reported as `what`.
void startSyncScreen(QWidget *screen, SyncProgressBlock *progress, ProductSyncManager *manager,
                     std::function<void()> refresh, std::function<QCoro::Task<void>()> run, const char *what);
