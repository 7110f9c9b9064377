/*
 * Wires checkout into the app at startup: two navigator routes build their pages from typed route
 * arguments, the settings gain a Payment Terminal tab, and the home screen's online load gains a
 * payment-mode fetch.
 */
#include "app/pages/sales_screen/checkout_registration.h"

#include "app/components/app_navigator.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/model/order_model/sale_result.h"
#include "app/model/route_args.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/sales_screen/product_details/checkout_screen.h"
#include "app/pages/sales_screen/sale_transaction_result.h"
#include "app/pages/setting_screen/payment_terminal_screen/payment_terminal_screen.h"
#include "core/registry.h"

namespace {
// Runs as an online-load step. When no PaymentModesController is registered it finishes at once
// without fetching, and the context object is not used.
QCoro::Task<void> loadPaymentModes(QObject *) {
  if (PaymentModesController *payments = Get::tryFind<PaymentModesController>()) co_await payments->getModeOfPayments();
}
} // namespace

void registerCheckoutRoutes(AppNavigator &navigator) {
  // The tender screen is built from the arguments' skipOrderStatusUpdate flag only.
  navigator.registerRoute<CheckoutArgs>(QStringLiteral("/checkout"),
                                        [](const CheckoutArgs &args) { return new CheckoutScreen(args.skipOrderStatusUpdate); });
  navigator.registerRoute<SaleResultArgs>(QStringLiteral("/sale_result"),
                                          [](const SaleResultArgs &args) { return SalesTransactionScreen::fromArgs(args); });
  SettingsTabs::registerTab(SettingsTabs::PaymentTerminal, [] { return new PaymentTerminalScreen(); });
  HomeStartup::registerOnlineLoad(QStringLiteral("payment modes"), &loadPaymentModes);
}
