#pragma once
// The one product synchronisation of the terminal: the catalogue of the user's warehouse, the tax table, the
// embedded-barcode rule and the invoice configuration, copied into the local stores with progress.
//
// The catalogue is written page by page into a new catalogue generation and switched in at the end in one
// small transaction. A synchronisation that fails, is interrupted or crashes leaves the previous catalogue
// whole and is neither recorded nor reported as completed. Three session keys carry the outcome of the
// last completed synchronisation across restarts: "syncCompleted", "lastSyncTime", "lastFetchedCount".
#include "app/controller/product_sync/catalogue_download.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What one call of syncProducts came to.
struct SyncOutcome {
  enum class Kind {
    Completed,      // a synchronisation ran to its end and was recorded
    Failed,         // a synchronisation ran and failed; nothing recorded, the previous catalogue kept
    AlreadyRunning, // another synchronisation (or its repeat question) was under way: nothing done
    Declined,       // the repeat question was answered "No": nothing done
  };
  Kind kind = Kind::Failed;
  QString error;        // Failed: the error's text
  int productCount = 0; // Completed: distinct products stored
  QString summary{};    // Completed: the catalogue's counts, with the rows that could not be read named
  int unreadableRows = 0; // Completed: rows left out because they could not be read

  bool completed() const { return kind == Kind::Completed; }
};

// The question "Sync Already Completed" asked before a repeated synchronisation. The UI layer installs the
// implementation; tests install their own. Without one, the answer is "No".
class ProductSyncDialogs {
public:
  virtual ~ProductSyncDialogs() = default;
  // Completes with true for "Yes", false for "No" (or the dialog closed without an answer).
  virtual QCoro::Task<bool> showSyncConfirmationDialog() = 0;

  static ProductSyncDialogs *instance();
  static void setInstance(ProductSyncDialogs *dialogs);
};

class ProductSyncManager : public QObject {
  Q_OBJECT
public:
  // Session keys.
  static constexpr const char *kSyncCompletedKey = "syncCompleted";
  static constexpr const char *kLastSyncTimeKey = "lastSyncTime";
  static constexpr const char *kLastFetchedCountKey = "lastFetchedCount";

  // Reads the three session keys (only here: later changes of the keys do not reach an existing instance).
  explicit ProductSyncManager(QObject *parent = nullptr);
  ~ProductSyncManager() override;

  // The registered instance; registers a new one when none is.
  static ProductSyncManager &instance();

  Rx<double> syncProgress{0.0};        // 0..100, catalogue download
  Rx<bool> isSyncing{false};
  Rx<QString> lastSyncText;            // local time of the last completed synchronisation, or ""
  Rx<QStringList> fetchedProductNames; // names gathered so far by the running download
  Rx<int> fetchedCount{0};             // distinct products gathered so far / of the last completed synchronisation
  Rx<int> totalCount{0};               // the back office's total of the last page read
  Rx<bool> isSyncCompleted{false};
  Rx<int> catalogueCount{0};           // products of the catalogue in use (read at start and after every run)
  // What the last run of this session came to: its counts and the rows it could not read, or "Failed: " and
  // why; empty before a run.
  Rx<QString> lastRunText;

  // True when the last synchronisation did not finish although a whole catalogue is stored (a repeated one
  // was interrupted): the terminal sells from that catalogue and the Product Sync tab offers a new run.
  static bool lastSyncUnfinished();

  // The only entry for the screens. While a synchronisation runs: AlreadyRunning at once. After a completed
  // one: asks "Sync Already Completed" and, on "Yes", runs the synchronisation again and completes with its
  // outcome. Otherwise runs one. Never throws.
  QCoro::Task<SyncOutcome> syncProducts();

  // A synchronisation for `store`, a store the terminal is to change to: its catalogue replaces the one in use
  // only while `wanted` holds (asked before every page and before the switch; false stops the run, nothing
  // changes), and `switched` runs right after the switch, before this thread serves anything else, so the
  // terminal's store and its catalogue change together. After the switch the run goes on as any other (taxes,
  // the embedded-barcode rule, the invoice configuration) and is recorded as the last synchronisation;
  // `wanted` is not asked any more. No repeat question and no "Sync Error" notice: the caller tells the
  // cashier. AlreadyRunning at once while another synchronisation runs. Never throws.
  QCoro::Task<SyncOutcome> syncStore(GetStoreData store, std::function<bool()> wanted, std::function<void()> switched);

  // Stops the running synchronisation (its catalogue generation is dropped; nothing is recorded) and ends
  // the manager: later calls of syncProducts do nothing. Called by the application's exit handler.
  void dispose();
  // Stops the running synchronisation, if any, without a "Sync Error" (the cashier left the first-sync screen):
  // its page in flight is aborted, its catalogue generation dropped, nothing recorded. Later runs work as usual.
  void cancel();

  // The pause before a synchronisation starts its work (1 s; tests shorten it).
  static void setStartDelay(int ms);

  // The text form of "lastSyncTime": "yyyy-MM-dd HH:mm:ss.zzz".
  static QString formatSyncTime(const QDateTime &localTime);

Q_SIGNALS:
  // A synchronisation ended (completed or failed).
  void syncFinished(const SyncOutcome &outcome);

private:
  // The run of a store change (syncStore).
  struct StoreRun {
    GetStoreData store;
    std::function<bool()> wanted;
    std::function<void()> switched;
  };
  // `storeRun`: none for a synchronisation of the terminal's store; else kept alive by the caller until the end.
  QCoro::Task<SyncOutcome> _startSync(const StoreRun *storeRun = nullptr);
  QCoro::Task<void> _syncInvoiceConfiguration();
  void _saveSyncData();
  QCoro::Task<SyncOutcome> _clearSyncDataAndRestart();
  void logStoredTaxes() const;
  SyncOutcome fail(const QString &reason);

  void refreshCatalogueCount();

  bool m_disposed = false;
  bool m_asking = false;
  quint64 m_cancelledRun = 0; // the run stopped by cancel(): it ends without a "Sync Error"
  quint64 m_quietRun = 0;     // the run of a store change: its caller tells the cashier how it ended
  // Bumped by dispose(): a download of an older run stops at its next page.
  quint64 m_run = 0;
  int m_fullBefore = 0; // disk_space::fullCount() when the running synchronisation started
  // The counts of the catalogue in use when the running synchronisation started, put back when it fails.
  int m_keptFetched = 0;
  int m_keptTotal = 0;
};
