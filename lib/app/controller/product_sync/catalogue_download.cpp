#include "app/controller/product_sync/catalogue_download.h"
#include "core/log.h"

#include "app/model/items_model/main_item_records.h"
#include "app/model/tax_modal/tax_modal.h"
#include "core/json.h"
#include "utils/local_storage/product_storage.h"
#include "utils/repository/catalogue_replies.h"
#include "utils/repository/repository_frame.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"

#include <QDebug>
#include <QSet>
#include <algorithm>

namespace {

constexpr int kPageSize = 200;

// The text form of a row's "id": strings as they are, numbers written out; empty when absent or of another kind.
QString rowId(const Json &row) {
  const Json &id = json::at(row, "id");
  if (id.is_string() || id.is_number()) return json::text(id);
  return QString();
}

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

// How a row that cannot be stored is named: its item code, else its id.
QString rowName(const Json &row, const QString &id) {
  const Json &code = json::at(row, "item_code");
  if (code.is_string() && !code.get_ref<const std::string &>().empty())
    return QString::fromStdString(code.get_ref<const std::string &>());
  return id.isEmpty() ? QStringLiteral("(no id)") : id;
}

constexpr int kRowsNamed = 10;

QString pageFailureReason(const BackOfficeFailure &f) {
  if (f.kind == BackOfficeFailure::Kind::Unreadable) return QStringLiteral("The back office sent a page without a product list.");
  if (!f.status) return catalogue_replies::noAnswerText(f);
  return QStringLiteral("The back office answered with status %1.").arg(*f.status);
}

CatalogueDownloadResult failed(CatalogueDownloadResult r, const QString &error) {
  CatalogueStore::abortGeneration();
  r.completed = false;
  r.error = error;
  qCWarning(lcSync).noquote() << "Error during fetchAndStoreItemsInBackground:" << error
                       << "- the previous catalogue is kept";
  return r;
}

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
                                                       std::function<bool()> cancelled) {
  CatalogueDownloadResult r;
  try {
    ProductStorageImp store = ProductStorageImp::init();
    if (!store.beginCatalogueGeneration()) co_return failed(r, QStringLiteral("The local catalogue could not be prepared"));
  } catch (const std::exception &e) {
    co_return failed(r, QString::fromUtf8(e.what()));
  }

  QSet<QString> seenIds; // every id met, readable or not: the first row of an id wins
  bool totalGiven = false;
  QStringList names;
  int start = 0;
  for (;;) {
    if (cancelled && cancelled()) co_return failed(r, QStringLiteral("The synchronisation was stopped"));

    std::optional<Reply<FetchedCataloguePage>> read;
    try {
      Json reply = co_await RudIdoNetworkRepository::getItemsList(context, start);
      read = catalogue_replies::readPage(std::move(reply));
    } catch (...) {
      co_return failed(r, QStringLiteral("Error fetching products: ") + repo::errorText(std::current_exception()));
    }
    // The manager may have been disposed while the page was on its way.
    if (cancelled && cancelled()) co_return failed(r, QStringLiteral("The synchronisation was stopped"));

    // A page must hold a list, even an empty one: a page without one would end the run with part of it.
    if (!read->ok()) {
      qCWarning(lcSync).noquote() << "Error fetching products:" << statusText(read->failure());
      co_return failed(r, failureText(pageFailureReason(read->failure()), r, totalGiven));
    }
    FetchedCataloguePage page = std::move(*read).take();
    const int total = page.total.value_or(0);
    if (page.total) {
      totalGiven = true;
      r.totalGiven = true;
      r.totalCount = total;
    }
    std::vector<Json> &rows = page.rows; // the page's own rows: their values are moved into the stored forms
    ++r.pages;
    if (rows.empty()) break;

    Json pageItems = Json::array();
    bool newId = false;
    QStringList noIdRows; // counted only when the page is a new one (a repeated page ends the run)
    for (Json &row : rows) {
      const QString id = rowId(row);
      if (id.isEmpty()) {
        noIdRows.append(rowName(row, id) + QStringLiteral(" (id)"));
        qCWarning(lcSync).noquote() << "Catalogue row skipped: it has no id (page start" << start << ")";
        continue;
      }
      if (seenIds.contains(id)) continue;
      seenIds.insert(id);
      newId = true;
      const QString shownAs = rowName(row, id); // before the row's values are taken
      // Checked and put in its stored form in one pass over its keys (no record built and written back).
      QString error;
      QString badKey;
      auto stored = main_item_records::storedFormOf(std::move(row), &error, &badKey);
      if (!stored) {
        ++r.skippedRows;
        r.unreadable.append(QStringLiteral("%1 (%2)").arg(shownAs, badKey.isEmpty() ? QStringLiteral("row") : badKey));
        qCWarning(lcSync).noquote() << "Catalogue row skipped: item" << id << "cannot be read:" << error;
        continue;
      }
      const Json &name = json::at(*stored, "name");
      names.append(name.is_string() && !name.get_ref<const std::string &>().empty()
                       ? QString::fromStdString(name.get_ref<const std::string &>())
                       : QStringLiteral("Unnamed Product"));
      pageItems.push_back(std::move(*stored));
    }
    if (newId) {
      r.skippedRows += int(noIdRows.size());
      r.unreadable += noIdRows;
    }
    if (!pageItems.empty() && !CatalogueStore::writeRows(pageItems))
      co_return failed(r, QStringLiteral("The local catalogue could not be written"));
    r.storedCount = int(names.size());

    if (onProgress) onProgress(catalogueProgressPercent(r.storedCount, total), names, r.storedCount, total);

    // A back office that ignores "start" sends the same rows again: nothing new means the end.
    if (!newId) break;
    start += kPageSize;
  }

  // The back office said how many products there are: a run that saw fewer rows ended early (an empty or
  // repeated page) and must not replace a whole catalogue with part of one. A row that was read but could
  // not be stored was seen: it is named in the result, and the rest of the catalogue is stored.
  if (totalGiven && r.storedCount + r.skippedRows < r.totalCount)
    co_return failed(r, failureText(QStringLiteral("The back office sent fewer products than it announced."), r, true));

  // Rows of one item cost that item; a catalogue of mostly unreadable rows says the back office sends
  // something else than items, and must not replace the one in use.
  if (r.skippedRows > 0 && r.skippedRows * 2 > r.storedCount + r.skippedRows)
    co_return failed(r, failureText(QStringLiteral("Most products could not be read (%1).").arg(r.summary()), r, totalGiven));

  qCInfo(lcSync).noquote() << "Saving all" << r.storedCount << "unique products to local storage";
  if (!CatalogueStore::commitGeneration())
    co_return failed(r, QStringLiteral("The local catalogue could not be switched"));
  r.completed = true;
  if (r.skippedRows > 0) qCWarning(lcSync).noquote() << r.summary();
  qCInfo(lcSync).noquote() << "All products fetched and saved to local storage.";
  co_return r;
}

QCoro::Task<bool> downloadTaxTable(QObject *context) {
  try {
    ProductStorageImp store = ProductStorageImp::init();
    const Json reply = co_await NetworkRepository::taxTable(context);
    const Reply<QList<TaxModal>> read = catalogue_replies::readTaxTable(reply);
    if (!read) throw std::runtime_error("the reply holds no readable tax list");
    Json taxes = Json::array();
    for (const TaxModal &tax : *read) taxes.push_back(tax.toJson());
    store.saveTaxDetails(taxes);
    qCInfo(lcSync).noquote() << "Tax table data saved successfully!";
    co_return true;
  } catch (...) {
    qCWarning(lcSync).noquote() << "Error fetching tax table data:" << repo::errorText(std::current_exception());
    co_return false;
  }
}
