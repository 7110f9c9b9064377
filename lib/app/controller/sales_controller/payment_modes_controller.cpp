#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/payment_model/payment_mode_records.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "core/shown_text.h"
#include "utils/local_storage/payment_hive_storage.h"
#include "utils/repository/payment_mode_repository.h"

#include <QPointer>
#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcModes, "pos.sale.payment_modes", QtInfoMsg)

PaymentModesController::PaymentModesController(QObject *parent) : QObject(parent) {}

QString PaymentModesController::unreadableListText(bool held) {
  return held ? QStringLiteral("The back office's payment methods could not be read: the methods this terminal holds "
                               "are offered.")
              : QStringLiteral("The back office's payment methods could not be read, and this terminal holds none: "
                               "no payment can be taken until the back office lists them.");
}

std::optional<PaymentMode> PaymentModesController::mode(const QString &id) const {
  const QList<PaymentMode> modes = paymentModes.value();
  if (const PaymentMode *m = findMode(modes, id)) return *m;
  return std::nullopt;
}

bool PaymentModesController::hasIntegrated() const {
  const QList<PaymentMode> modes = paymentModes.value();
  return std::any_of(modes.begin(), modes.end(), [](const PaymentMode &m) { return m.isIntegrated(); });
}

namespace {

bool isOffline() {
  const OfflineController *offline = Get::tryFind<OfflineController>();
  return offline && offline->isOfflineMode.value();
}

// The redeem mode goes first while the sale has a customer and the list names none.
bool wantsRedeem(const QList<PaymentMode> &modes) {
  const bool hasRedeem =
      std::any_of(modes.begin(), modes.end(), [](const PaymentMode &m) { return m.name == QLatin1String("Redeem Points"); });
  const SalesController *sale = Get::tryFind<SalesController>();
  return sale && sale->selectedCustomer.value().has_value() && !hasRedeem;
}

} // namespace

QCoro::Task<QList<PaymentMode>> PaymentModesController::getModeOfPayments() {
  QPointer<PaymentModesController> self(this);
  const std::optional<QList<PaymentMode>> loaded = co_await loadModes();
  // The controller may be gone when the load ends (the session ended meanwhile).
  if (!self) co_return loaded.value_or(QList<PaymentMode>());
  co_return paymentModes.value();
}

QCoro::Task<std::optional<QList<PaymentMode>>> PaymentModesController::loadModes() {
  const quint64 load = ++m_latestLoad;
  // The controller may be gone when an await ends (the session ended meanwhile): then nothing is touched.
  QPointer<PaymentModesController> self(this);
  // The list this load put in place (a cash mode whose id is not text leaves the fetched list in place).
  std::optional<QList<PaymentMode>> made;
  try {
    PaymentHiveStorage store = co_await PaymentHiveStorage::init();
    if (!self) co_return std::nullopt;
    if (isOffline()) {
      const QList<PaymentMode> modes = store.getPaymentModes();
      paymentModes.set(modes);
      co_return modes;
    }
    const Reply<QList<PaymentMode>> read = co_await PaymentModeRepository::modes();
    if (!self) co_return std::nullopt;
    if (load != m_latestLoad) {
      qCInfo(lcModes) << "a newer payment-mode load is running; this reply is dropped";
      co_return std::nullopt;
    }
    if (!read && read.failure().kind == BackOfficeFailure::Kind::Unreadable) {
      // No mode in the list could be offered: the modes this terminal holds stay (the cash mode kept on disk
      // when none was loaded), and the cashier is told.
      if (paymentModes.value().isEmpty()) {
        paymentModes.set(store.getPaymentModes());
        for (const PaymentMode &m : paymentModes.value())
          if (m.isCash() && m.idIsText && cashModeId.value().isEmpty()) cashModeId.set(m.id);
      }
      const bool held = !paymentModes.value().isEmpty();
      qCWarning(lcModes).noquote() << "The back office's payment-mode list could not be read; "
                                   << (held ? "the modes this terminal holds are offered" : "this terminal holds none");
      CommonMethod::showToastUsingDefaultSystem(this, unreadableListText(held), QStringLiteral("Payment methods"),
                                                QStringLiteral("error"));
      co_return std::nullopt;
    }
    if (!read) throw std::runtime_error("the reply holds no payment-mode list");
    QList<PaymentMode> modes = *read;
    // By lower-cased name, compared by UTF-16 code units.
    std::stable_sort(modes.begin(), modes.end(), [](const PaymentMode &a, const PaymentMode &b) {
      const QString x = a.name.toLower(), y = b.name.toLower();
      return std::lexicographical_compare(x.utf16(), x.utf16() + x.size(), y.utf16(), y.utf16() + y.size());
    });
    paymentModes.set(modes);
    made = modes;
    auto cash = std::find_if(modes.begin(), modes.end(), [](const PaymentMode &m) { return m.isCash(); });
    if (cash != modes.end()) {
      if (!cash->idIsText) throw std::runtime_error("the cash mode's id is not text");
      cashModeId.set(cash->id);
      store.savePaymentModes({*cash});
    }
    if (wantsRedeem(modes)) {
      modes.prepend(payment_mode_records::redeemPoints());
      paymentModes.set(modes);
    }
    QStringList names;
    for (const PaymentMode &m : modes) names << shown_text::logged(m.name);
    qCInfo(lcModes).noquote() << "Mode of Payments: " + names.join(QStringLiteral(", "));
    co_return modes;
  } catch (const std::exception &e) {
    qCWarning(lcModes).noquote() << "The error is " + QString::fromUtf8(e.what());
  }
  co_return made;
}

QCoro::Task<QList<PaymentMode>> PaymentModesController::heldModes() const {
  QList<PaymentMode> modes = paymentModes.value();
  try {
    PaymentHiveStorage store = co_await PaymentHiveStorage::init();
    if (isOffline()) co_return store.getPaymentModes();
    // The redeem mode an earlier sale's customer brought follows this sale's customer.
    modes.removeAll(payment_mode_records::redeemPoints());
    if (modes.isEmpty()) modes = store.getPaymentModes();
    if (wantsRedeem(modes)) modes.prepend(payment_mode_records::redeemPoints());
  } catch (const std::exception &e) {
    qCWarning(lcModes).noquote() << "The stored payment modes cannot be read: " + QString::fromUtf8(e.what());
  }
  co_return modes;
}
