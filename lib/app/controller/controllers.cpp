#include "app/controller/controllers.h"

#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/customer_controller/customer_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/login_controller/login_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/order_controller.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/reward_controller/reward_controller.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/controller/sales_controller/product_details_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "core/registry.h"

namespace controllers {

namespace {
template <class T> void putOnce() {
  if (!Get::isRegistered<T>()) Get::put(new T());
}
} // namespace

void registerEntry() { putOnce<SwitchController>(); }

void registerRoot() { putOnce<AuthenticationController>(); }

void registerSplash() {
  putOnce<LoginController>();
  putOnce<HomeScreenController>();
  putOnce<SalesController>();
  putOnce<CashController>();
  putOnce<OrderController>();
  putOnce<RefundController>();
  if (!Get::isRegistered<InvoiceSyncController>()) {
    Get::put(new InvoiceSyncController());
    // Sign-in opens the Invoice page while invoices of this tenant wait on the terminal.
    AuthenticationController::setPendingInvoiceCounter([] { return InvoiceSyncController::pendingCount(); });
  }
  putOnce<PrinterController>();
  putOnce<CustomerController>();
  putOnce<RewardController>();
  putOnce<ProductController>();
  putOnce<ProductDetailsController>();
}

void registerEntryLate() {
  putOnce<ProductSyncManager>();
  putOnce<OfflineController>();
}

} // namespace controllers
