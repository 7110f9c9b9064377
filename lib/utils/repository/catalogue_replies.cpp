#include "utils/repository/catalogue_replies.h"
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

bool pageHoldsRows(const Json &reply) {
  const Json &rows = json::at(json::at(reply, "body"), "result");
  return catalogueStatusIs200(reply) && rows.is_array() && !rows.empty();
}

namespace {

// A table under "result" whose every record `Record::listFromJson` reads; `what` names a record in the log.
template <typename Record> Reply<QList<Record>> readRecordTable(const Json &reply, const char *what) {
  const Json &rows = json::at(json::at(reply, "body"), "result");
  if (!rows.is_array()) {
    const bool answered = json::at(reply, "statusCode").is_number_integer();
    if (!answered) return sign_in_replies::failureOf(reply, CatalogueFailureKind::NoReply);
    if (!catalogueStatusIs200(reply)) return sign_in_replies::failureOf(reply, CatalogueFailureKind::Refused);
    return catalogueUnreadable(reply, QStringLiteral("the reply holds no list of ") + QString::fromLatin1(what));
  }
  try {
    return Record::listFromJson(rows);
  } catch (const std::exception &e) {
    return catalogueUnreadable(reply, QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  }
}

} // namespace

Reply<QList<TaxModal>> readTaxTable(const Json &reply) { return readRecordTable<TaxModal>(reply, "a tax record"); }

Reply<QList<TaxAssignmentModal>> readTaxAssignmentTable(const Json &reply) {
  return readRecordTable<TaxAssignmentModal>(reply, "a tax assignment");
}

Reply<MainItemData> readItemByCode(const Json &reply) {
  if (auto failure = catalogueNotOk(reply)) return *failure;
  const Json &data = json::at(json::at(reply, "body"), "data");
  if (!data.is_object()) return catalogueUnreadable(reply, QStringLiteral("an item look-up without the item"));
  QString error;
  auto model = MainItemsModel::tryFromJson(Json{{"data", Json::array({data})}}, &error);
  if (!model || model->data.isEmpty()) {
    // A price the terminal cannot read (a text, a number out of range) is no price: the item is read without
    // it, so it never reaches a cart and the cashier is told the back office sent no price. Anything else
    // unreadable refuses the item.
    QString why;
    QString key;
    if (!main_item_records::tryFromJson(data, &why, &key) && key == QLatin1String("price_list_rate")) {
      Json priceless = data;
      priceless.erase("price_list_rate");
      if (auto item = main_item_records::tryFromJson(priceless)) {
        qCWarning(lcBackOffice).noquote() << "Item price unreadable, read as none:" << why;
        return std::move(*item);
      }
    }
    return catalogueUnreadable(reply, QStringLiteral("item of the back office unreadable: ") + error);
  }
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
  if (auto failure = sign_in_replies::notDone(reply)) return *failure;
  return Accepted{};
}

QString noAnswerText(const BackOfficeFailure &failure) {
  const QString &cause = failure.transportError;
  if (cause == NetworkHttp::certificateRefusedText() || cause == NetworkHttp::plainHttpText()) return cause;
  if (cause == NetworkHttp::tooLargeText())
    return QStringLiteral("The back office sent a page too large to read (over %1 MB).")
        .arg(NetworkHttp::replyLimits().pageBytes / (1024 * 1024));
  // A page's deadline is shorter than the transport's silence timer: a late page is one past its deadline.
  if (cause == NetworkHttp::lateReplyText())
    return QStringLiteral("The back office did not send a whole page within %1 s.")
        .arg(QString::number(double(NetworkHttp::replyLimits().pageDeadline.count()) / 1000.0, 'g', 4));
  return QStringLiteral("The back office did not answer.");
}

} // namespace catalogue_replies
