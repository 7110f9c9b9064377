#include "utils/repository/sale_repository.h"
#include "core/json.h"
#include "utils/local_storage/taxes/tax_hive_storage.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/pricing_silence.h"
#include "core/log.h"
#include "utils/network_http/network_http.h"

#include "core/sale/cart/discount_math.h"
#include "core/sale/cents.h"
#include "utils/repository/sign_in_replies.h"
#include "utils/repository/repository_calls.h"

#include <QDebug>
#include <optional>

namespace {
// A pricing call that names no store: nothing is sent, and the caller answers from its own tables.
BackOfficeFailure withoutStore(const QString &what) {
  BackOfficeFailure failure;
  failure.transportError = repo::noStoreText(what);
  qCWarning(lcBackOffice).noquote() << failure.transportError;
  return failure;
}

Json saleItemId(const std::optional<QString> &itemCode) { return itemCode ? Json(json::toStd(*itemCode)) : Json(); }

// The back office's silence towards one pricing call, for the life of the process.
struct Silence {
  const char *call;
  bool silent = false;
  bool checking = false;
  quint64 sent = 0;  // the calls sent, counted
  quint64 heard = 0; // the newest of them whose reply was heard: an older reply that comes later says nothing
};
Silence &promotionsSilence() {
  static Silence s{"promotions"};
  return s;
}
Silence &taxSilence() {
  static Silence s{"tax"};
  return s;
}
// Bumped when the silences are forgotten: a call sent before then changes nothing.
quint64 &silenceGeneration() {
  static quint64 generation = 0;
  return generation;
}

// What the reply of call number `call` says of its silence: none at all within the deadline starts it,
// anything else (an answer of any status, a connection that failed at once) ends it; a reply heard after that of
// a later call (a check that ran out after a run's call was answered) says nothing. True when it started it.
template <class T> bool hear(Silence &s, quint64 generation, quint64 call, const Reply<T> &reply) {
  if (generation != silenceGeneration() || call < s.heard) return false;
  s.heard = call;
  const bool late = !reply && reply.failure().kind == BackOfficeFailure::Kind::NoReply &&
                    reply.failure().transportError == NetworkHttp::lateReplyText();
  const bool started = late && !s.silent;
  if (started)
    qCWarning(lcBackOffice).noquote() << QStringLiteral("The %1 call got no answer within its deadline: the totals are"
                                                        " worked out on this terminal until it answers a check")
                                             .arg(QLatin1String(s.call));
  else if (!late && s.silent)
    qCInfo(lcBackOffice).noquote() << QStringLiteral("The %1 call answers again").arg(QLatin1String(s.call));
  s.silent = late;
  return started;
}

template <class T> QCoro::Task<bool> check(Silence &s, QCoro::Task<Reply<T>> call) {
  const quint64 generation = silenceGeneration();
  s.checking = true;
  co_await std::move(call);
  if (generation != silenceGeneration()) co_return false;
  s.checking = false;
  co_return !s.silent;
}

} // namespace

void SaleRepository::useOfflineTaxEngine() {
  NetworkRepository::setOfflineTaxEngine([](const Json &request) { return TaxHiveStorage::calculateTaxesOffline(request); });
}

QCoro::Task<Reply<CartPromotions>> SaleRepository::promotions(QList<std::optional<QString>> itemCodes, QString warehouseId,
                                                              std::chrono::milliseconds deadline) {
  Json items = Json::array();
  for (const auto &code : itemCodes) items.push_back(Json{{"id", saleItemId(code)}});
  Json body = Json::object();
  body["cart_items"] = items;
  if (!repo::namesStore(warehouseId)) co_return withoutStore(QStringLiteral("promotions cannot be checked"));
  body["warehouse_id"] = json::toStd(warehouseId);
  const quint64 generation = silenceGeneration();
  const quint64 call = ++promotionsSilence().sent;
  Reply<CartPromotions> read = sale_replies::readPromotions(co_await NetworkRepository::getPromotions(body, deadline));
  if (hear(promotionsSilence(), generation, call, read) && !taxSilence().silent) {
    // The promotions call took the totals' whole allowance: the tax call is taken as silent with it, so that
    // neither this cart nor the next spends a fresh allowance on it; its own check says when it answers.
    qCWarning(lcBackOffice) << "The promotions call used the totals' time: the tax is worked out on this terminal"
                               " as well until the tax call answers a check";
    taxSilence().silent = true;
  }
  co_return read;
}

QCoro::Task<Reply<CartTaxRows>> SaleRepository::tax(QList<TaxedLine> lines, QString warehouseId, bool offline,
                                                    std::chrono::milliseconds deadline) {
  Json rows = Json::array();
  for (const TaxedLine &l : lines) {
    Json row = Json::object();
    row["id"] = saleItemId(l.itemCode);
    row["subTotal"] = money::fromCents(l.subTotal);
    rows.push_back(row);
  }
  Json request = Json::object();
  if (!offline && !repo::namesStore(warehouseId))
    co_return withoutStore(QStringLiteral("the back office cannot work out the tax"));
  request["warehouse_id"] = json::toStd(warehouseId);
  request["cart_items"] = rows;
  const quint64 generation = silenceGeneration();
  const quint64 call = offline ? 0 : ++taxSilence().sent;
  Reply<CartTaxRows> read = sale_replies::readTax(co_await NetworkRepository::calculateTax(nullptr, request, offline, deadline));
  if (!offline) hear(taxSilence(), generation, call, read);
  co_return read;
}

bool SaleRepository::promotionsSilent() { return promotionsSilence().silent; }

bool SaleRepository::taxSilent() { return taxSilence().silent; }

QCoro::Task<bool> SaleRepository::checkPromotions(QList<std::optional<QString>> itemCodes, QString warehouseId) {
  Silence &s = promotionsSilence();
  if (!s.silent || s.checking) co_return false;
  co_return co_await check(s, promotions(std::move(itemCodes), std::move(warehouseId)));
}

QCoro::Task<bool> SaleRepository::checkTax(QList<TaxedLine> lines, QString warehouseId) {
  Silence &s = taxSilence();
  if (!s.silent || s.checking) co_return false;
  co_return co_await check(s, tax(std::move(lines), std::move(warehouseId), false));
}

void pricing_silence::forget() {
  ++silenceGeneration();
  for (Silence *s : {&promotionsSilence(), &taxSilence()}) {
    s->silent = false;
    s->checking = false;
    s->heard = s->sent;
  }
}
