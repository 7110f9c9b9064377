#include "app/controller/product_sync/product_sync_manager.h"
#include "core/log.h"

#include "core/clock.h"
#include "core/navigator.h"
#include "core/on_worker.h"
#include "core/registry.h"
#include "core/shown_text.h"
#include "core/task.h"
#include "utils/local_storage/disk_space.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/repository/catalogue_repository.h"
#include "utils/repository/settings_repository.h"
#include "utils/repository/repository_calls.h"

#include <QDebug>
#include <QPointer>

namespace {
ProductSyncDialogs *g_dialogs = nullptr;
int g_startDelayMs = 1000;

void showSyncError(const QString &message) {
  if (Notifier *n = Notifier::instance()) n->showToast(message, QStringLiteral("Sync Error"), QStringLiteral("error"));
}

// The outcome of a run whose manager was deleted while it waited: nothing of the manager is touched.
SyncOutcome stoppedWithoutManager() {
  qCWarning(lcSync).noquote() << "Synchronisation stopped: its manager was deleted";
  return SyncOutcome{SyncOutcome::Kind::Failed, QStringLiteral("The synchronisation was stopped"), 0};
}
} // namespace

ProductSyncDialogs *ProductSyncDialogs::instance() { return g_dialogs; }
void ProductSyncDialogs::setInstance(ProductSyncDialogs *dialogs) { g_dialogs = dialogs; }

ProductSyncManager::ProductSyncManager(QObject *parent) : QObject(parent) {
  KeyValueStore &storage = dataStorages();
  lastSyncText = storage.readText(QString::fromLatin1(kLastSyncTimeKey)).value_or(QString());
  fetchedCount = int(storage.readInteger(QString::fromLatin1(kLastFetchedCountKey)).value_or(0));
  isSyncCompleted = storage.readFlag(QString::fromLatin1(kSyncCompletedKey)).value_or(false);
  refreshCatalogueCount();
}

void ProductSyncManager::refreshCatalogueCount() {
  try {
    catalogueCount = CatalogueStore::isPresent() ? CatalogueStore::count() : 0;
  } catch (const std::exception &e) {
    qCWarning(lcSync).noquote() << "The stored catalogue could not be counted:" << e.what();
  }
}

bool ProductSyncManager::lastSyncUnfinished() {
  if (dataStorages().readFlag(QString::fromLatin1(kSyncCompletedKey)).value_or(false)) return false;
  try {
    return CatalogueStore::isPresent();
  } catch (const std::exception &e) {
    qCWarning(lcSync).noquote() << "The stored catalogue could not be checked:" << e.what();
    return false;
  }
}

void ProductSyncManager::cancel() {
  if (!isSyncing.value()) return;
  m_cancelledRun = ++m_run;
  CatalogueRepository::abortRequests(CatalogueRepository::downloadGroup());
}

// A run still waiting when the manager goes away stops at its next step (its generation is dropped).
ProductSyncManager::~ProductSyncManager() { dispose(); }

ProductSyncManager &ProductSyncManager::instance() {
  return *Get::find<ProductSyncManager>();
}

void ProductSyncManager::setStartDelay(int ms) { g_startDelayMs = std::max(0, ms); }

QString ProductSyncManager::formatSyncTime(const QDateTime &localTime) {
  // Qt's clock has no microseconds, so the optional three further digits never appear.
  return localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void ProductSyncManager::dispose() {
  if (m_disposed) return;
  m_disposed = true;
  ++m_run;
  if (isSyncing.value()) CatalogueStore::abortGeneration();
}

QCoro::Task<SyncOutcome> ProductSyncManager::syncProducts() {
  if (m_disposed || isSyncing.value() || m_asking) co_return SyncOutcome{SyncOutcome::Kind::AlreadyRunning, QString(), 0};
  if (isSyncCompleted.value()) {
    m_asking = true;
    bool again = false;
    QPointer<ProductSyncManager> self(this);
    try {
      if (ProductSyncDialogs *d = ProductSyncDialogs::instance()) again = co_await d->showSyncConfirmationDialog();
    } catch (...) {
      qCWarning(lcSync).noquote() << "Sync question failed:" << repo::errorText(std::current_exception());
    }
    if (!self) co_return SyncOutcome{SyncOutcome::Kind::Declined, QString(), 0};
    m_asking = false;
    if (!again || m_disposed || isSyncing.value()) co_return SyncOutcome{SyncOutcome::Kind::Declined, QString(), 0};
    co_return co_await _clearSyncDataAndRestart();
  }
  co_return co_await _startSync();
}

QCoro::Task<SyncOutcome> ProductSyncManager::syncStore(GetStoreData store, std::function<bool()> wanted,
                                                       std::function<void()> switched) {
  if (m_disposed || isSyncing.value() || m_asking) co_return SyncOutcome{SyncOutcome::Kind::AlreadyRunning, QString(), 0};
  // Named before the co_await (GCC 12 may destroy an argument temporary of a co_await twice); it lives in this
  // frame until the run ends.
  const StoreRun run{std::move(store), std::move(wanted), std::move(switched)};
  QCoro::Task<SyncOutcome> running = _startSync(&run);
  co_return co_await std::move(running);
}

QCoro::Task<SyncOutcome> ProductSyncManager::_clearSyncDataAndRestart() {
  dataStorages().writeFlag(QString::fromLatin1(kSyncCompletedKey), false);
  isSyncCompleted = false;
  QPointer<ProductSyncManager> self(this);
  SyncOutcome outcome = co_await _startSync();
  if (!outcome.completed()) {
    // The previous catalogue is still whole: it stays recorded as completed.
    dataStorages().writeFlag(QString::fromLatin1(kSyncCompletedKey), true);
    if (self) self->isSyncCompleted = true;
  }
  co_return outcome;
}

SyncOutcome ProductSyncManager::fail(const QString &reason) {
  // A write that found the disk full during the run is the cause, whatever step gave up on it: both sync
  // screens, the "Sync Error" notice and the tab's last-run line name it and what to do.
  const QString error = disk_space::explained(reason, m_fullBefore);
  // A run the cashier stopped ends quietly, and so does a store change (its caller says how it ended); one
  // stopped otherwise, or failed, says why.
  if (m_cancelledRun != m_run && m_quietRun != m_run) showSyncError(error);
  else qCInfo(lcSync).noquote() << "Synchronisation stopped: the first-sync screen was left";
  isSyncing = false;
  // The catalogue in use is kept, and so are its figures: the sales list and the tab go on showing it.
  fetchedCount = m_keptFetched;
  totalCount = m_keptTotal;
  lastRunText = QStringLiteral("Failed: ") + error;
  refreshCatalogueCount();
  SyncOutcome outcome{SyncOutcome::Kind::Failed, error, 0};
  Q_EMIT syncFinished(outcome);
  return outcome;
}

QCoro::Task<SyncOutcome> ProductSyncManager::_startSync(const StoreRun *storeRun) {
  isSyncing = true;
  syncProgress = 0.0;
  // The previous run's names (a whole catalogue's) are let go on a worker, not on this thread.
  if (QStringList previous = fetchedProductNames.value(); !previous.isEmpty()) {
    fetchedProductNames.set({});
    onWorker<bool>([previous = std::move(previous)]() mutable {
      previous = {};
      return true;
    });
  }
  m_keptFetched = fetchedCount.value();
  m_keptTotal = totalCount.value();
  fetchedCount = 0;
  totalCount = 0;
  const quint64 run = ++m_run;
  if (storeRun) m_quietRun = run;
  m_fullBefore = disk_space::fullCount();
  // The manager may be deleted while this run waits (the registry is reset, the application ends): every
  // step after an await reaches it only through this guard.
  QPointer<ProductSyncManager> self(this);
  // The callbacks reach the guard through its address: they run only while this frame waits on the download,
  // and hold nothing that needs destroying (GCC 12 may destroy an argument temporary of a co_await twice).
  const QPointer<ProductSyncManager> *guard = &self;
  // A store change is also stopped while its catalogue downloads once it is no longer wanted.
  const std::function<bool()> *wanted = storeRun && storeRun->wanted ? &storeRun->wanted : nullptr;
  const std::function<bool()> *const *wantedNow = &wanted;
  auto stopped = [guard, run, wantedNow] {
    return guard->isNull() || (*guard)->m_disposed || (*guard)->m_run != run || (*wantedNow && !(**wantedNow)());
  };

  try {
    co_await delay(g_startDelayMs);
    if (!self) co_return stoppedWithoutManager();
    if (stopped()) co_return fail(QStringLiteral("The synchronisation was stopped"));

    // Catalogue. Its arguments are named before the co_await (GCC 12 mishandles temporaries inside one).
    std::optional<GetStoreData> forStore;
    std::function<void()> switchedIn;
    if (storeRun) {
      forStore = storeRun->store;
      switchedIn = storeRun->switched;
    }
    QCoro::Task<CatalogueDownloadResult> downloading = downloadCatalogue(
        nullptr,
        [guard](double percent, const QStringList &pageNames, int fetched, int total) {
          ProductSyncManager *manager = guard->data();
          if (!manager) return;
          manager->totalCount = total;
          manager->syncProgress = percent;
          // The page's names are appended in place. Room for the announced total (up to a million names) is made
          // once: growing a list of a whole catalogue's names page by page moved it on this thread again and again.
          if (!pageNames.isEmpty())
            manager->fetchedProductNames.update([&](QStringList &list) {
              const qsizetype room = qMin<qsizetype>(total, 1 << 20);
              if (list.capacity() < room) list.reserve(room);
              list.append(pageNames);
            });
          manager->fetchedCount = fetched;
          qCInfo(lcSync).noquote() << "Total products:" << total << "Fetched products:" << fetched;
        },
        stopped, forStore, switchedIn);
    const CatalogueDownloadResult catalogue = co_await std::move(downloading);
    if (!self) co_return stoppedWithoutManager();
    // A catalogue in place is a store change made (the switch changed the terminal's store with it): whether the
    // change is wanted is not asked again, since the store it was wanted from is no longer the terminal's. What
    // follows (taxes, the embedded-barcode rule, the invoice configuration, the record of the run) is the
    // synchronisation's own, for the new store.
    if (catalogue.completed) wanted = nullptr;
    if (stopped()) co_return fail(QStringLiteral("The synchronisation was stopped"));
    if (!catalogue.completed) co_return fail(catalogue.error);

    // Taxes, the embedded-barcode rule and the invoice configuration keep what is stored when they fail.
    co_await downloadTaxTable(this); // only marks the busy overlay; not used after the call
    if (!self) co_return stoppedWithoutManager();
    logStoredTaxes();
    co_await SettingsRepository::refreshEmbeddedBarcode();
    qCInfo(lcSync).noquote() << "Embedded barcode data updated";
    if (!self) co_return stoppedWithoutManager();
    co_await _syncInvoiceConfiguration();
    if (!self) co_return stoppedWithoutManager();
    if (stopped()) co_return fail(QStringLiteral("The synchronisation was stopped"));

    fetchedCount = catalogue.storedCount;
    _saveSyncData();
    dataStorages().writeFlag(QString::fromLatin1(kSyncCompletedKey), true);
    // On disk before the run reports completion, written on a worker (the session store's flush waits on the disk).
    QCoro::Task<bool> flushing = dataStorages().flushInBackground();
    co_await std::move(flushing);
    if (!self) co_return stoppedWithoutManager();
    isSyncCompleted = true;
    isSyncing = false;
    lastRunText = catalogue.summary();
    refreshCatalogueCount();
    SyncOutcome outcome{SyncOutcome::Kind::Completed, QString(), catalogue.storedCount, catalogue.summary(),
                        int(catalogue.unreadable.size())};
    Q_EMIT syncFinished(outcome);
    co_return outcome;
  } catch (...) {
    CatalogueStore::abortGeneration();
    if (!self) co_return stoppedWithoutManager();
    co_return fail(repo::errorText(std::current_exception()));
  }
}

QCoro::Task<void> ProductSyncManager::_syncInvoiceConfiguration() {
  try {
    co_await SettingsRepository::refreshInvoiceConfiguration();
  } catch (...) {
    qCWarning(lcSync).noquote() << "Invoice configuration not synchronised:" << repo::errorText(std::current_exception());
  }
}

void ProductSyncManager::_saveSyncData() {
  lastSyncText = formatSyncTime(Clock::instance()->now().toLocalTime());
  dataStorages().writeText(QString::fromLatin1(kLastSyncTimeKey), lastSyncText.value());
  dataStorages().writeInteger(QString::fromLatin1(kLastFetchedCountKey), qint64(fetchedCount.value()));
}

void ProductSyncManager::logStoredTaxes() const {
  try {
    const QList<QPair<QString, QString>> taxes = ProductStorageImp::init().taxNamesAndValues();
    if (taxes.isEmpty()) {
      qCInfo(lcSync).noquote() << "No taxes found in local storage";
      return;
    }
    for (const auto &[name, value] : taxes) qCInfo(lcSync).noquote() << "Tax:" << shown_text::logged(name) << shown_text::logged(value);
  } catch (const std::exception &e) {
    qCWarning(lcSync).noquote() << "Stored taxes unreadable:" << e.what();
  }
}
