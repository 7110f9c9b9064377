#pragma once
// Puts back what a suite set for the whole process, when it goes (a member of the suite) or on reset(), in the
// application's order of ending (app/controller/app_end.h). First the transport is drained: every reply it holds
// is aborted and each call ends with its cancelled result while the suite's fakes, controllers and back office
// still stand (it is open again for what follows once the controllers are gone). Then the notifier, navigator,
// sale and catalogue dialogs, the clock, the printing service, the connectivity source, the device identifier's
// provider, the reachability probe, the HTTP time-outs and reply limits, the count of invoices waiting at
// sign-in, the invoice and pricing calls' silence, and last the registered controllers (the last registered
// first).
//
//   class TestThing : public QObject {
//     ProcessGuard m_guard; // first member: it goes last, after the fakes the suite installed
//     FakeConnectivity m_connectivity;
//     ...
//
// Suites set what they need in initTestCase()/init() and no longer undo each setter by hand. A suite whose
// controllers must go before its stores or back office calls m_guard.reset() in cleanupTestCase().
#include "app/controller/app_end.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/sales_controller/sales_dialogs.h"
#include "core/clock.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"
#include "utils/printer_utils/printer_utils.h"
#include "utils/repository/checkout_repository.h"
#include "utils/repository/pricing_silence.h"

class ProcessGuard {
public:
  ProcessGuard() = default;
  ProcessGuard(const ProcessGuard &) = delete;
  ProcessGuard &operator=(const ProcessGuard &) = delete;
  ~ProcessGuard() { reset(); }

  // The settings go before the controllers: a controller's destructor then finds no notifier rather than one
  // already gone.
  static void reset() {
    app_end::closeTransport();
    Notifier::setInstance(nullptr);
    Navigator::setInstance(nullptr);
    SalesDialogs::setInstance(nullptr);
    ProductSyncDialogs::setInstance(nullptr);
    Clock::setInstance(nullptr);
    printer_utils::setPrintingService(nullptr);
    NetworkConnectivity::setSource(nullptr);
    device_id::setProvider({});
    NetworkHttp::setProbe(nullptr);
    NetworkHttp::resetTimeouts();
    NetworkHttp::setReplyLimits(NetworkHttp::defaultReplyLimits());
    AuthenticationController::setPendingInvoiceCounter({});
    CheckoutRepository::forgetSilence();
    pricing_silence::forget();
    CheckoutRepository::setSilenceCheckInterval(std::chrono::seconds(5));
    Get::reset();
    // Open again only now: nothing the controllers' end started was sent (as in the terminal, where the transport
    // stays closed), and a call made since the close ended with its manager.
    app_end::closeTransport();
    NetworkHttp::reopen();
    // A store's background write the suite left awaiting its worker ends now, not suspended past the event loop.
    app_end::deliverWorkerResults();
  }
};
