#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "core/json.h"
#include "core/clock.h"
#include "core/registry.h"
#include "utils/local_storage/payment_hive_storage.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sale_replies.h"

#include <QPointer>
#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcModes, "pos.sale.payment_modes", QtInfoMsg)

namespace {

QString lowerName(const Json &mode) { return json::str(mode, "name").toLower(); }

Json redeemMode() {
  Json m = Json::object();
  m["id"] = "redeem_points_id";
  m["name"] = "Redeem Points";
  m["type"] = "redeem";
  return m;
}

} // namespace

PaymentModesController::PaymentModesController(QObject *parent) : QObject(parent), paymentModes(Json::array()) {}

QCoro::Task<Json> PaymentModesController::getCardDetailsFromPaymentTerminal(PaymentTerminal reply) {
  co_return cardDetailsFromPaymentTerminal(reply, Clock::instance()->msSinceEpoch());
}

QCoro::Task<Json> PaymentModesController::getModeOfPayments() {
  const quint64 load = ++m_latestLoad;
  // The controller may be gone when an await ends (the session ended meanwhile): then nothing is touched.
  QPointer<PaymentModesController> self(this);
  try {
    OfflineController *offline = Get::tryFind<OfflineController>();
    PaymentHiveStorage store = co_await PaymentHiveStorage::init();
    if (!self) co_return Json::array();
    if (offline && offline->isOfflineMode.value()) {
      const Json modes = store.getPaymentModes();
      paymentModes.set(modes);
      co_return modes;
    }
    const Json reply = co_await RudIdoNetworkRepository::getModeOfPayments();
    if (!self) co_return Json::array();
    if (load != m_latestLoad) {
      qCInfo(lcModes) << "a newer payment-mode load is running; this reply is dropped";
      co_return paymentModes.value();
    }
    const Reply<Json> read = sale_replies::readPaymentModes(reply);
    if (!read) throw std::runtime_error("the reply holds no payment-mode list");
    Json modes = *read;
    // By lower-cased name, compared by UTF-16 code units.
    std::stable_sort(modes.begin(), modes.end(), [](const Json &a, const Json &b) {
      const QString x = lowerName(a), y = lowerName(b);
      return std::lexicographical_compare(x.utf16(), x.utf16() + x.size(), y.utf16(), y.utf16() + y.size());
    });
    paymentModes.set(modes);
    auto cash = std::find_if(modes.begin(), modes.end(), [](const Json &m) { return lowerName(m) == "cash"; });
    if (cash != modes.end()) {
      const Json &id = json::at(*cash, "id");
      if (!id.is_string()) throw std::runtime_error("the cash mode's id is not text");
      cashModeId.set(QString::fromStdString(id.get<std::string>()));
      store.savePaymentModes(Json::array({*cash}));
    }
    const bool hasRedeem =
        std::any_of(modes.begin(), modes.end(), [](const Json &m) { return json::str(m, "name") == "Redeem Points"; });
    const SalesController *sale = Get::tryFind<SalesController>();
    if (sale && sale->selectedCustomer.value().has_value() && !hasRedeem) {
      modes.insert(modes.begin(), redeemMode());
      paymentModes.set(modes);
    }
    QStringList names;
    for (const Json &m : modes) names << json::str(m, "name");
    qCInfo(lcModes).noquote() << "Mode of Payments: " + names.join(QStringLiteral(", "));
  } catch (const std::exception &e) {
    qCWarning(lcModes).noquote() << "The error is " + QString::fromUtf8(e.what());
  }
  co_return paymentModes.value();
}
