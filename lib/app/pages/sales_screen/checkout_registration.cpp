#include "app/pages/sales_screen/checkout_registration.h"
#include "core/json.h"

#include "app/components/app_navigator.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/sales_screen/product_details/checkout_screen.h"
#include "app/pages/sales_screen/sale_transaction_result.h"
#include "app/pages/setting_screen/payment_terminal_screen/payment_terminal_screen.h"
#include "core/registry.h"

namespace {
QCoro::Task<void> loadPaymentModes(QObject *) {
  if (PaymentModesController *payments = Get::tryFind<PaymentModesController>()) co_await payments->getModeOfPayments();
}
} // namespace

void registerCheckoutRoutes(AppNavigator &navigator) {
  navigator.registerRoute(QStringLiteral("/checkout"), [](const Json &args) {
    return new CheckoutScreen(json::boolean(args, "skipOrderStatusUpdate", true));
  });
  navigator.registerRoute(QStringLiteral("/sale_result"), [](const Json &args) { return SalesTransactionScreen::fromArgs(SaleResultArgs::fromJson(args)); });
  SettingsTabs::registerTab(SettingsTabs::PaymentTerminal, [] { return new PaymentTerminalScreen(); });
  HomeStartup::registerOnlineLoad(QStringLiteral("payment modes"), &loadPaymentModes);
}
