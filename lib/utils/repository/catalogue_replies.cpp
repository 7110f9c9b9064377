#include "utils/repository/catalogue_replies.h"
#include "core/json.h"
#include "core/log.h"

#include "app/model/items_model/main_item_records.h"
#include "app/model/items_model/main_items_model.h"
#include "app/model/items_model/record_fields.h"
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

using CatalogueFailureKind = BackOfficeFailure::Kind;

bool catalogueStatusIs200(const Json &reply) {
  const Json &s = json::at(reply, "statusCode");
  return s.is_number_integer() && s.get<qint64>() == 200;
}

// A reply whose status is not 200 (or that has none) as its failure; std::nullopt for 200.
std::optional<BackOfficeFailure> catalogueNotOk(const Json &reply) {
  if (catalogueStatusIs200(reply)) return std::nullopt;
  const bool answered = json::at(reply, "statusCode").is_number_integer();
  return sign_in_replies::failureOf(reply, answered ? CatalogueFailureKind::Refused : CatalogueFailureKind::NoReply);
}

BackOfficeFailure catalogueUnreadable(const Json &reply, const QString &what) {
  qCWarning(lcBackOffice).noquote() << "Unreadable reply:" << what;
  return sign_in_replies::failureOf(reply, CatalogueFailureKind::Unreadable);
}

} // namespace

namespace catalogue_replies {

Reply<FetchedCataloguePage> readPage(Json reply) {
  if (auto failure = catalogueNotOk(reply)) return *failure;
  Json &body = reply["body"]; // the reply is a map: its status was read above
  // A page must hold a list, even an empty one: a page without one would end the download with part of it.
  if (!json::at(body, "result").is_array()) return catalogueUnreadable(reply, QStringLiteral("a catalogue page without a product list"));
  FetchedCataloguePage page;
  const Json &total = json::at(body, "totalResults");
  if (total.is_number()) page.total = int(std::clamp<double>(total.get<double>(), 0.0, 1e9));
  Json &rows = body["result"];
  page.rows.reserve(rows.size());
  for (Json &row : rows) page.rows.push_back(std::move(row));
  return page;
}

Reply<QList<TaxModal>> readTaxTable(const Json &reply) {
  const Json &rows = json::at(json::at(reply, "body"), "result");
  if (!rows.is_array()) {
    const bool answered = json::at(reply, "statusCode").is_number_integer();
    if (!answered) return sign_in_replies::failureOf(reply, CatalogueFailureKind::NoReply);
    if (!catalogueStatusIs200(reply)) return sign_in_replies::failureOf(reply, CatalogueFailureKind::Refused);
    return catalogueUnreadable(reply, QStringLiteral("the reply holds no tax list"));
  }
  try {
    return TaxModal::listFromJson(rows);
  } catch (const std::exception &e) {
    return catalogueUnreadable(reply, QStringLiteral("a tax record: ") + QString::fromUtf8(e.what()));
  }
}

Reply<MainItemData> readItemByCode(const Json &reply) {
  if (auto failure = catalogueNotOk(reply)) return *failure;
  const Json &data = json::at(json::at(reply, "body"), "data");
  if (!data.is_object()) return catalogueUnreadable(reply, QStringLiteral("an item look-up without the item"));
  QString error;
  auto model = MainItemsModel::tryFromJson(Json{{"data", Json::array({data})}}, &error);
  if (!model || model->data.isEmpty())
    return catalogueUnreadable(reply, QStringLiteral("item of the back office unreadable: ") + error);
  return model->data.first();
}

Reply<ItemDetailLookup> readItemDetail(const Json &reply) {
  if (auto failure = catalogueNotOk(reply)) return *failure;
  const Json &body = json::at(reply, "body");
  ItemDetailLookup found;
  try {
    found.detail = ItemDetailData::fromJson(body);
  } catch (const std::exception &e) {
    return catalogueUnreadable(reply, QStringLiteral("item detail: ") + QString::fromUtf8(e.what()));
  }
  const Json &rows = json::at(body, "stockData");
  if (rows.is_array())
    for (const Json &row : rows) {
      if (!row.is_object()) continue;
      const auto cell = [&row](const char *key) -> std::optional<QString> {
        const Json &v = json::at(row, key);
        return v.is_null() ? std::nullopt : std::optional<QString>(QString::fromStdString(record::textForm(v)));
      };
      found.stockRows.append(
          {cell("warehouse"), cell("stock"), cell("onOrder"), cell("transferIn"), cell("transferOut")});
    }
  return found;
}

Reply<Accepted> readNotesSaved(const Json &reply) {
  if (auto failure = catalogueNotOk(reply)) return *failure;
  return Accepted{};
}

QString noAnswerText(const BackOfficeFailure &failure) {
  return failure.transportError == NetworkHttp::certificateRefusedText() ? NetworkHttp::certificateRefusedText()
                                                                         : QStringLiteral("The back office did not answer.");
}

} // namespace catalogue_replies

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

QCoro::Task<Reply<CataloguePageWritten>> CatalogueRepository::writePage(QObject *context, int start,
                                                                        QSet<QString> *seenIds,
                                                                        std::shared_ptr<CatalogueGeneration> generation,
                                                                        std::function<bool()> stopped) {
  Json reply = co_await RudIdoNetworkRepository::getItemsList(context, start);
  // The download may have been stopped (its generation dropped) while the page was on its way.
  if ((stopped && stopped()) || generation->stopped()) {
    CataloguePageWritten written;
    written.stopped = true;
    co_return written;
  }
  // Read and written on a worker: the rows go into the generation's own file through its own connection, while
  // this thread goes on serving the cashier (and readers see the committed catalogue).
  QFuture<Reply<CataloguePageWritten>> work =
      onWorker<Reply<CataloguePageWritten>>([reply = std::move(reply), start, seenIds, generation]() mutable {
        return writeFetchedPage(std::move(reply), start, seenIds, *generation);
      });
  co_return co_await work;
}

QCoro::Task<Reply<QList<TaxModal>>> CatalogueRepository::taxTable(QObject *context) {
  const Json reply = co_await NetworkRepository::taxTable(context);
  co_return catalogue_replies::readTaxTable(reply);
}

QCoro::Task<Reply<MainItemData>> CatalogueRepository::itemByCode(QString itemCode, QString upc, QString group) {
  const Json reply = co_await NetworkRepository::getItemsByCode(nullptr, itemCode, upc, group);
  co_return catalogue_replies::readItemByCode(reply);
}

QCoro::Task<Reply<ItemDetailLookup>> CatalogueRepository::itemDetail(QString itemCode) {
  const Json reply = co_await NetworkRepository::getItemsByCode(nullptr, itemCode, QString());
  Reply<ItemDetailLookup> found = catalogue_replies::readItemDetail(reply);
  if (found) qCDebug(lcSale).noquote() << "item detail by code res data" << json::dump(found->detail.toJson());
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
