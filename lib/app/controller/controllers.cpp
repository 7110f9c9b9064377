/*
 * Fills the Get registry with the application's controllers in the groups the start-up calls, and
 * empties it at the end. Every registration goes through putOnce, which skips a type already
 * registered and otherwise first registers, recursively, the types its NeedsOf entry lists, so a
 * constructor that looks other controllers up finds them whatever the call order. The invoice
 * upload is registered directly, and its first registration also installs waitingAtSignIn as the
 * sign-in counter. releaseAll hands the teardown to Get::reset.
 */
#include "app/controller/controllers.h"

#include <algorithm>
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/sale_record.h"
#include "utils/local_storage/refund_reference_store.h"

#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/store_change_controller.h"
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
#include "app/controller/sales_controller/cart_panel_controller.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/controller/sales_controller/product_details_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "core/log.h"
#include "core/registry.h"

#include <QDebug>

namespace controllers {

namespace {
// The controllers a controller's constructor looks up. Registering one registers these first, so no order of
// the calls below can make a constructor miss a controller.
template <class... Ts> struct Needs {};
// Default: a controller with no specialisation here has nothing registered ahead of it.
template <class T> struct NeedsOf {
  using type = Needs<>;
};
template <> struct NeedsOf<CashController> {
  using type = Needs<PaymentModesController, AuthenticationController, HomeScreenController>;
};
template <> struct NeedsOf<StoreChangeController> {
  using type = Needs<AuthenticationController, CashController>;
};
template <> struct NeedsOf<ProductController> {
  using type = Needs<SalesController>;
};

// Declared ahead because putNeeds and putOnce call each other.
template <class T> void putOnce();
// The fold registers each needed type in the order listed.
template <class... Ts> void putNeeds(Needs<Ts...>) { (putOnce<Ts>(), ...); }

// The registered check comes before the needs, so a repeat call is a no-op and recursion stops at
// a type already present; since T is registered only after its needs, the NeedsOf lists must not
// form a cycle.
template <class T> void putOnce() {
  if (Get::isRegistered<T>()) return;
  putNeeds(typename NeedsOf<T>::type{});
  // Put last, once its needs are in the registry, so its constructor's lookups succeed.
  Get::put(new T());
}
} // namespace

void registerEntry() { putOnce<SwitchController>(); }

void registerRoot() { putOnce<AuthenticationController>(); }

int waitingAtSignIn() {
  // A sale handed to the upload is one thing waiting, though both its invoice row and its record are kept.
  const SaleRecord::Waiting waiting = SaleRecord::waiting();
  const int kept = int(std::count_if(waiting.sales.cbegin(), waiting.sales.cend(),
                                     [](const SaleRecord &s) { return s.keptForUpload(); }));
  // Example: 3 pending invoices, 2 waiting sale records of which 1 is kept for upload, and 1
  // unfinished refund give 3 + 2 - 1 + 1 = 5.
  return InvoiceSyncController::pendingCount() + waiting.count() - kept + int(RefundReferenceStore::unfinished().size());
}

void registerSplash() {
  putOnce<LoginController>();
  putOnce<HomeScreenController>();
  putOnce<SalesController>();
  putOnce<PaymentModesController>();
  putOnce<CashController>();
  putOnce<StoreChangeController>();
  putOnce<OrderController>();
  putOnce<RefundController>();
  // Registered without putOnce; the counter is installed only on this first registration, so
  // calling registerSplash again installs nothing twice.
  if (!Get::isRegistered<InvoiceSyncController>()) {
    Get::put(new InvoiceSyncController());
    // Sign-in opens the Invoice page while invoices, card payments without an invoice, or refunds not finished
    // wait on the terminal.
    AuthenticationController::setPendingInvoiceCounter(&waitingAtSignIn);
  }
  putOnce<PrinterController>();
  putOnce<CustomerController>();
  putOnce<RewardController>();
  putOnce<ProductController>();
  putOnce<ProductDetailsController>();
  putOnce<ProductGridController>();
  putOnce<CartPanelController>();
}

void registerEntryLate() {
  putOnce<ProductSyncManager>();
  putOnce<OfflineController>();
}

void releaseAll() {
  const size_t count = Get::registrationOrder().size();
  // An empty registry returns without resetting or logging.
  if (count == 0) return;
  Get::reset();
  qCInfo(lcStartup).noquote() << "Controllers released, the last registered first:" << count;
}

} // namespace controllers
