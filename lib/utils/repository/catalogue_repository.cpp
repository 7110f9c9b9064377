#include "utils/repository/catalogue_repository.h"
#include "core/json.h"
#include "core/log.h"

#include "app/model/items_model/main_item_records.h"
#include "app/model/items_model/main_items_model.h"
#include "app/model/common/record_fields.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sale_replies.h"
#include "utils/repository/sign_in_replies.h"

#include "core/on_worker.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <algorithm>

namespace {

// The text form of a row's "id": strings as they are, numbers written out; empty when absent or of another kind.
QString catalogueRowId(const Json &row) {
  const Json &id = json::at(row, "id");
  if (id.is_string() || id.is_number()) return json::text(id);
  return QString();
}

// How a row that cannot be stored is named: its item code, else its id.
QString catalogueRowName(const Json &row, const QString &id) {
  const Json &code = json::at(row, "item_code");
  if (code.is_string() && !code.get_ref<const std::string &>().empty())
    return QString::fromStdString(code.get_ref<const std::string &>());
  return id.isEmpty() ? QStringLiteral("(no id)") : id;
}

} // namespace

namespace {

// Reads a page and writes its new rows into `generation` (on the download's worker thread).
Reply<CataloguePageWritten> writeFetchedPage(Json reply, int start, QSet<QString> *seenIds,
                                             CatalogueGeneration &generation) {
  CataloguePageWritten written;
  Reply<FetchedCataloguePage> read = catalogue_replies::readPage(std::move(reply));
  if (!read) return read.failure();
  FetchedCataloguePage page = std::move(read).take();
  written.total = page.total;
  std::vector<Json> &rows = page.rows; // the page's own rows: their values are moved into the stored forms
  written.empty = rows.empty();
  if (written.empty) return written;

  Json pageItems = Json::array();
  for (Json &row : rows) {
    const QString id = catalogueRowId(row);
    if (id.isEmpty()) {
      written.withoutId.append(catalogueRowName(row, id) + QStringLiteral(" (id)"));
      qCWarning(lcSync).noquote() << "Catalogue row skipped: it has no id (page start" << start << ")";
      continue;
    }
    if (seenIds->contains(id)) continue;
    seenIds->insert(id);
    written.newId = true;
    const QString shownAs = catalogueRowName(row, id); // before the row's values are taken
    // Checked and put in its stored form in one pass over its keys (no record built and written back).
    QString error;
    QString badKey;
    auto stored = main_item_records::storedFormOf(std::move(row), &error, &badKey);
    if (!stored) {
      written.unreadable.append(QStringLiteral("%1 (%2)").arg(shownAs, badKey.isEmpty() ? QStringLiteral("row") : badKey));
      qCWarning(lcSync).noquote() << "Catalogue row skipped: item" << id << "cannot be read:" << error;
      continue;
    }
    const Json &name = json::at(*stored, "name");
    written.names.append(name.is_string() && !name.get_ref<const std::string &>().empty()
                             ? QString::fromStdString(name.get_ref<const std::string &>())
                             : QStringLiteral("Unnamed Product"));
    pageItems.push_back(std::move(*stored));
  }
  if (generation.stopped()) written.stopped = true;
  else if (!pageItems.empty()) written.stored = generation.writeRows(pageItems);
  return written;
}

} // namespace

struct CataloguePageAhead::Request {
  int start = -1;
  QCoro::Task<Json> reply;
};

CataloguePageAhead::CataloguePageAhead() = default;
// A run that ends with a page still on its way (its last page was repeated, or it failed or was stopped) lets it
// go at once: the catalogue's only request then in flight.
CataloguePageAhead::~CataloguePageAhead() {
  if (m_request && !m_request->reply.isReady()) NetworkHttp::abortGroup(QString::fromLatin1(RudIdoNetworkRepository::kCatalogueRequests));
}

QCoro::Task<Reply<CataloguePageWritten>> CatalogueRepository::writePage(QObject *context, int start,
                                                                        QString warehouseId, QSet<QString> *seenIds,
                                                                        std::shared_ptr<CatalogueGeneration> generation,
                                                                        std::function<bool()> stopped,
                                                                        CataloguePageAhead *ahead, int aheadStart) {
  Json reply;
  if (ahead && ahead->m_request && ahead->m_request->start == start) {
    QCoro::Task<Json> asked = std::move(ahead->m_request->reply);
    ahead->m_request.reset();
    reply = co_await std::move(asked);
  } else {
    if (ahead) ahead->m_request.reset(); // asked for another page: it finishes unread
    auto call = RudIdoNetworkRepository::getItemsList(context, start, warehouseId); // made outside the co_await (GCC 12)
    reply = co_await std::move(call);
  }
  // The download may have been stopped (its generation dropped) while the page was on its way.
  if ((stopped && stopped()) || generation->stopped()) {
    CataloguePageWritten written;
    written.stopped = true;
    co_return written;
  }
  // The next page is asked for now, so it comes and is parsed while this one is checked and written.
  if (ahead && aheadStart >= 0 && catalogue_replies::pageHoldsRows(reply))
    ahead->m_request.reset(
        new CataloguePageAhead::Request{aheadStart, RudIdoNetworkRepository::getItemsList(context, aheadStart, warehouseId)});
  // Read and written on a worker of the background pool: the rows go into the generation's own file through its
  // own connection, while this thread goes on serving the cashier (and readers see the committed catalogue); on
  // a machine with few cores a keystroke is painted before the page's work goes on.
  WorkerCall<Reply<CataloguePageWritten>> work =
      onBackgroundWorker<Reply<CataloguePageWritten>>([reply = std::move(reply), start, seenIds, generation]() mutable {
        return writeFetchedPage(std::move(reply), start, seenIds, *generation);
      });
  co_return co_await work;
}

QCoro::Task<Reply<FetchedCataloguePage>> CatalogueRepository::page(QObject *context, int start) {
  co_return catalogue_replies::readPage(co_await RudIdoNetworkRepository::getItemsList(context, start));
}

QCoro::Task<Reply<QList<TaxModal>>> CatalogueRepository::taxTable(QObject *context) {
  const Json reply = co_await NetworkRepository::taxTable(context);
  co_return catalogue_replies::readTaxTable(reply);
}

QCoro::Task<Reply<QList<TaxAssignmentModal>>> CatalogueRepository::taxAssignmentTable(QObject *context) {
  const Json reply = co_await NetworkRepository::taxAssignmentTable(context);
  co_return catalogue_replies::readTaxAssignmentTable(reply);
}

QCoro::Task<Reply<MainItemData>> CatalogueRepository::itemByCode(QString itemCode, QString upc, QString group) {
  const Json reply = co_await NetworkRepository::getItemsByCode(nullptr, itemCode, upc, group);
  co_return catalogue_replies::readItemByCode(reply);
}

QCoro::Task<Reply<ItemDetailLookup>> CatalogueRepository::itemDetail(QString itemCode) {
  const Json reply = co_await NetworkRepository::getItemsByCode(nullptr, itemCode, QString());
  Reply<ItemDetailLookup> found = catalogue_replies::readItemDetail(reply);
  if (found) qCDebug(lcSale).noquote() << "item detail by code res data" << json::logged(found->detail.toJson());
  co_return found;
}

QCoro::Task<Reply<Accepted>> CatalogueRepository::saveNotes(QString itemCode, QString notes) {
  const Json reply = co_await RudIdoNetworkRepository::updateProductNotes(itemCode, notes);
  co_return catalogue_replies::readNotesSaved(reply);
}

QCoro::Task<Reply<QList<ItemGroupData>>> CatalogueRepository::itemGroups() {
  const Json reply = co_await RudIdoNetworkRepository::gteAllAItemsGroup();
  co_return sale_replies::readItemGroups(reply);
}

void CatalogueRepository::abortRequests(const QString &group) { NetworkHttp::abortGroup(group); }

QString CatalogueRepository::downloadGroup() { return QString::fromLatin1(RudIdoNetworkRepository::kCatalogueRequests); }
