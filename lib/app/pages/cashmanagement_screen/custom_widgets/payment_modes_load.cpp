#include "app/pages/cashmanagement_screen/custom_widgets/payment_modes_load.h"

#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "core/json.h"
#include "core/registry.h"
#include "utils/repository/rudido_network_repository.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>

Q_LOGGING_CATEGORY(lcCashModes, "pos.cash.modes", QtInfoMsg)

namespace cash_page {

namespace {
// The sale controller's own load when it has one.
template <class S> constexpr bool hasOwnLoad = requires(S *s) { s->getModeOfPayments(); };

template <class S> QCoro::Task<void> load(S *sales) {
  if constexpr (hasOwnLoad<S>) {
    co_await sales->getModeOfPayments();
  } else {
    // Online only: the back office's list, sorted by lower-cased name.
    auto *offline = Get::tryFind<OfflineController>();
    if (offline && offline->isOfflineMode()) co_return;
    QPointer<S> guard(sales);
    const Json reply = co_await RudIdoNetworkRepository::getModeOfPayments();
    if (!guard) co_return;
    Json modes = json::at(json::at(reply, "body"), "result");
    if (!modes.is_array()) throw std::runtime_error("the reply has no payment modes");
    std::stable_sort(modes.begin(), modes.end(), [](const Json &a, const Json &b) {
      return json::text(json::at(a, "name")).toLower() < json::text(json::at(b, "name")).toLower();
    });
    guard->paymentModes.set(modes);
  }
}
} // namespace

QCoro::Task<void> loadPaymentModes(SalesController *sales) {
  if (!sales) co_return;
  try {
    co_await load(sales);
  } catch (const std::exception &e) {
    qCWarning(lcCashModes) << "The error is " << e.what();
  }
}

} // namespace cash_page
