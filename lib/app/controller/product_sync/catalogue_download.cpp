#include "app/controller/product_sync/catalogue_download.h"
#include "core/log.h"

#include "app/model/customer/get_all_store_model.h"
#include "app/model/tax_modal/tax_modal.h"
#include "utils/local_storage/product_storage.h"
#include "utils/repository/catalogue_repository.h"
#include "utils/repository/repository_calls.h"

#include "core/on_worker.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/record_store_file.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QSet>
#include <algorithm>

namespace {

constexpr int kPageSize = 200;

QString statusText(const BackOfficeFailure &f) {
  return f.status ? QString::number(*f.status) : QStringLiteral("null");
}

// What a failed run came to, for the cashier: the reason, then the counts of the run.
QString failureText(const QString &reason, const CatalogueDownloadResult &r, bool totalGiven) {
  QString counts = totalGiven ? QStringLiteral("%1 of %2 products were fetched").arg(r.storedCount).arg(r.totalCount)
                              : QStringLiteral("%1 products were fetched").arg(r.storedCount);
  if (!r.unreadable.isEmpty()) counts += QStringLiteral(" (%1 could not be read)").arg(r.unreadable.size());
  return reason + QLatin1Char(' ') + counts + QStringLiteral("; the catalogue in use is kept.");
}

constexpr int kRowsNamed = 10;

QString pageFailureReason(const BackOfficeFailure &f) {
  if (f.kind == BackOfficeFailure::Kind::Unreadable) return QStringLiteral("The back office sent a page without a product list.");
  if (!f.status) return catalogue_replies::noAnswerText(f);
  // Its reason, cleaned and short, after the status: a refusal says why.
  const QString said = repo::backOfficeWords(f);
  return QStringLiteral("The back office answered with status %1.").arg(*f.status) +
         (said.isEmpty() ? QString() : QStringLiteral(" It said: \"") + said + QStringLiteral("\"."));
}

CatalogueDownloadResult failed(const std::shared_ptr<CatalogueGeneration> &generation, CatalogueDownloadResult r,
                               const QString &error) {
  if (generation) generation->abort();
  r.completed = false;
  r.error = error;
  qCWarning(lcSync).noquote() << "Error during fetchAndStoreItemsInBackground:" << error
                       << "- the previous catalogue is kept";
  return r;
}

// Every id a run met, readable or not (the first row of an id wins); only the page workers use it. At a full
// catalogue it holds 100k strings: the run lets go of them on a worker (freeing them on the UI thread held it
// for tens of milliseconds as the run ended).
struct SeenIds {
  QSet<QString> ids;
  SeenIds() = default;
  SeenIds(const SeenIds &) = delete;
  SeenIds &operator=(const SeenIds &) = delete;
  ~SeenIds() {
    if (ids.isEmpty()) return;
    onWorker<bool>([held = std::move(ids)]() mutable {
      held = {};
      return true;
    });
  }
};

} // namespace

QString CatalogueDownloadResult::summary() const {
  QString text = totalGiven ? QStringLiteral("%1 of %2 products stored").arg(storedCount).arg(totalCount)
                            : QStringLiteral("%1 products stored").arg(storedCount);
  if (unreadable.isEmpty()) return text;
  text += unreadable.size() == 1 ? QStringLiteral("; 1 row could not be read: ")
                                 : QStringLiteral("; %1 rows could not be read: ").arg(unreadable.size());
  text += unreadable.mid(0, kRowsNamed).join(QStringLiteral(", "));
  if (unreadable.size() > kRowsNamed) text += QStringLiteral(" and %1 more").arg(unreadable.size() - kRowsNamed);
  return text;
}

double catalogueProgressPercent(int fetched, int total) {
  if (total <= 0) return 100.0;
  return std::clamp(double(fetched) / double(total) * 100.0, 0.0, 100.0);
}

QCoro::Task<CatalogueDownloadResult> downloadCatalogue(QObject *context, CatalogueProgress onProgress,
                                                       std::function<bool()> cancelled,
                                                       std::optional<GetStoreData> forStore,
                                                       std::function<void()> switchedIn) {
  CatalogueDownloadResult r;
  std::shared_ptr<CatalogueGeneration> generation;
  // Every page carries the store (the repository refuses a download without one); the catalogue is recorded as
  // that store's when it is switched in.
  const std::optional<GetStoreData> terminal = getSavedWareHouse();
  const std::optional<GetStoreData> store = forStore ? forStore : terminal;
  const QString storeId = store ? store->id.value_or(QString()) : QString();
  try {
    ProductStorageImp::init();
    // Begun off this thread (its number is written and flushed there); what interrupted synchronisations left
    // goes first (a file may be as large as a catalogue).
    const QString storePath = RecordStore::path();
    WorkerCall<std::shared_ptr<CatalogueGeneration>> beginning = onWorker<std::shared_ptr<CatalogueGeneration>>([storePath] {
      std::shared_ptr<CatalogueGeneration> g = CatalogueGeneration::begin(storePath);
      if (g) g->removeLeftovers();
      return g;
    });
    generation = co_await beginning;
    if (!generation)
      co_return failed(generation, r, QStringLiteral("The local catalogue could not be prepared"));
  } catch (const std::exception &e) {
    co_return failed(generation, r, QString::fromUtf8(e.what()));
  }

  SeenIds seen;
  CataloguePageAhead ahead; // the next page, asked for while one is written
  bool totalGiven = false;
  int start = 0;
  for (;;) {
    if (cancelled && cancelled()) co_return failed(generation, r, QStringLiteral("The synchronisation was stopped"));

    std::optional<Reply<CataloguePageWritten>> read;
    try {
      auto call = CatalogueRepository::writePage(context, start, storeId, &seen.ids, generation, cancelled, &ahead,
                                                 start + kPageSize); // made outside the co_await (GCC 12)
      read = co_await std::move(call);
    } catch (...) {
      co_return failed(generation, r, QStringLiteral("Error fetching products: ") + repo::errorText(std::current_exception()));
    }
    // The manager may have been disposed while the page was on its way.
    if ((read->ok() && read->value().stopped) || (cancelled && cancelled()))
      co_return failed(generation, r, QStringLiteral("The synchronisation was stopped"));

    // A page must hold a list, even an empty one: a page without one would end the run with part of it.
    if (!read->ok()) {
      qCWarning(lcSync).noquote() << "Error fetching products:" << statusText(read->failure());
      co_return failed(generation, r, failureText(pageFailureReason(read->failure()), r, totalGiven));
    }
    const CataloguePageWritten &page = read->value();
    const int total = page.total.value_or(0);
    if (page.total) {
      totalGiven = true;
      r.totalGiven = true;
      r.totalCount = total;
    }
    ++r.pages;
    if (page.empty) break;

    // Rows without an id count only when the page is a new one (a repeated page ends the run).
    r.skippedRows += int(page.unreadable.size());
    r.unreadable += page.unreadable;
    if (page.newId) {
      r.skippedRows += int(page.withoutId.size());
      r.unreadable += page.withoutId;
    }
    if (!page.stored)
      co_return failed(generation, r, QStringLiteral("The local catalogue could not be written"));
    r.storedCount += int(page.names.size());

    if (onProgress) onProgress(catalogueProgressPercent(r.storedCount, total), page.names, r.storedCount, total);

    // A back office that ignores "start" sends the same rows again: nothing new means the end.
    if (!page.newId) break;
    start += kPageSize;
  }

  // The back office said how many products there are: a run that saw fewer rows ended early (an empty or
  // repeated page) and must not replace a whole catalogue with part of one. A row that was read but could
  // not be stored was seen: it is named in the result, and the rest of the catalogue is stored.
  if (totalGiven && r.storedCount + r.skippedRows < r.totalCount)
    co_return failed(generation, r, failureText(QStringLiteral("The back office sent fewer products than it announced."), r, true));

  // Rows of one item cost that item; a catalogue of mostly unreadable rows says the back office sends
  // something else than items, and must not replace the one in use.
  if (r.skippedRows > 0 && r.skippedRows * 2 > r.storedCount + r.skippedRows)
    co_return failed(generation, r, failureText(QStringLiteral("Most products could not be read (%1).").arg(r.summary()), r, totalGiven));

  qCInfo(lcSync).noquote() << "Saving all" << r.storedCount << "unique products to local storage";
  // The file goes to disk and the switch (one small transaction) is flushed on the worker; here readers only
  // move over to the new file, and the replaced one is deleted on the worker again.
  if (cancelled && cancelled()) co_return failed(generation, r, QStringLiteral("The synchronisation was stopped"));
  // Pages of two stores are not one catalogue.
  if (getSavedWareHouse() != terminal)
    co_return failed(generation, r,
                     failureText(QStringLiteral("The terminal's store changed during the synchronisation; it must run again for the new store."),
                                 r, totalGiven));
  auto replacedBox = std::make_shared<std::optional<qint64>>();
  WorkerCall<bool> switching = onWorker<bool>([generation, replacedBox] {
    return generation->finish() && generation->commit(replacedBox.get());
  });
  const bool switched = co_await switching;
  if (!switched)
    co_return failed(generation, r, QStringLiteral("The local catalogue could not be switched"));
  CatalogueStore::useCommitted();
  // The catalogue's store is written on a worker: two flushed commits right after the new file went to disk
  // can hold the UI thread for a frame or more. A record left naming the store of the catalogue before makes
  // the terminal download again rather than sell from a catalogue it cannot place.
  if (store) {
    QCoro::Task<bool> placing = ProductStorageImp::init().saveCatalogueStoreOnWorker(*store);
    if (!co_await std::move(placing)) qCWarning(lcSync).noquote() << "The store of the new catalogue was not recorded";
  }
  if (switchedIn) switchedIn();
  const std::optional<qint64> replaced = *replacedBox;
  if (replaced) {
    const QString storePath = RecordStore::path();
    const qint64 old = *replaced;
    onWorker<bool>([storePath, old] {
      CatalogueStore::removeGeneration(storePath, old);
      return true;
    });
  }
  r.completed = true;
  if (r.skippedRows > 0) qCWarning(lcSync).noquote() << r.summary();
  qCInfo(lcSync).noquote() << "All products fetched and saved to local storage.";
  co_return r;
}

QCoro::Task<bool> downloadTaxTable(QObject *context) {
  try {
    ProductStorageImp store = ProductStorageImp::init();
    const Reply<QList<TaxModal>> read = co_await CatalogueRepository::taxTable(context);
    if (!read) throw std::runtime_error("the reply holds no readable tax list");
    QCoro::Task<void> saving = store.saveTaxTableOnWorker(*read);
    co_await std::move(saving);
    qCInfo(lcSync).noquote() << "Tax table data saved successfully!";
    co_return true;
  } catch (...) {
    qCWarning(lcSync).noquote() << "Error fetching tax table data:" << repo::errorText(std::current_exception());
    co_return false;
  }
}
