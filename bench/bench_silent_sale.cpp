// A guest's cash sale through the real window (offscreen, 1280x720), from the scan on the Sales page to the
// result page, on a local back office that answers, on one that holds every request and never answers, and on
// two that are half silent:
//   BM_AnsweringSale   the back office answers every call;
//   BM_SilentFirstSale the first sale after the back office went silent (each iteration starts with the
//                      terminal taking the back office as answering, as after a sign-in);
//   BM_SilentNextSale  the sales after it while it stays silent;
//   BM_InvoiceSilent…  the same, only the invoice write held (reads, promotions and tax answer);
//   BM_PricingSilent…  the same, only the promotions and tax calls held (the invoice write answers).
// The terminal signs in once (demo, passcode), downloads its catalogue and loads its start-up lists while the
// back office answers; each figure is one sale (manual time, milliseconds), the checkout's one-second "done" page
// before the result page included. Asserts nothing.
//
//   ninja -C build bench_silent_sale fake_backoffice && build/bin/bench_silent_sale
#include "app/controller/app_end.h"
#include "app/app.h"
#include "app/components/app_navigator.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/controllers.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/login_module/passcode_screen.h"
#include "app/pages/login_module/user_name_screen.h"
#include "app/pages/sales_screen/cart/saved_cart_details.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "app/widget/common_button.h"
#include "app/widget/form_input.h"
#include "app/widget/pin_code_input.h"
#include "core/json.h"
#include "core/registry.h"
#include "support/cash_sale_walk.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/temp_stores.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/repository/checkout_repository.h"
#include "utils/repository/pricing_silence.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>

namespace {

const QString kItem = QStringLiteral("ITM-000001");

struct Terminal {
  LocalBackOffice office;
  TempStores stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records, TempStores::InAppData};
  FakeConnectivity connectivity;
  std::unique_ptr<QWidget> host;
  VeltoraPosApp *app = nullptr;

  AppNavigator *nav() const { return app->navigator(); }
  cash_sale::Walk walk() const { return cash_sale::Walk{nav()}; }
};
std::unique_ptr<Terminal> g_terminal;

bool waitFor(const std::function<bool()> &done, int ms) { return QTest::qWaitFor(done, ms); }

// The terminal signed in on its home screen with its catalogue and start-up lists; false (said why) when not.
bool startTerminal() {
  auto t = std::make_unique<Terminal>();
  if (!t->office.start()) {
    fprintf(stderr, "local back office: %s\n", qPrintable(t->office.errorString()));
    return false;
  }
  t->office.applyEnvironment();
  if (!t->stores.openCase()) return false;
  dataStorages().erase();
  Preferences::setTenant(QStringLiteral("demo"));
  NetworkConnectivity::setSource(&t->connectivity);
  NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
  device_id::setProvider([] { return std::optional<QString>(QStringLiteral("connected-device-1")); });
  SplashScreen::setWaitMs(10);
  ProductSyncManager::setStartDelay(0);
  t->host = std::make_unique<QWidget>();
  t->host->resize(1280, 720);
  t->app = VeltoraPosApp::createForTests(t->host.get());
  t->host->show();
  controllers::registerEntry();
  controllers::registerEntryLate();

  AppNavigator *nav = t->nav();
  if (!waitFor([nav] { return nav->currentRoute() == QLatin1String("/login"); }, 20000)) return false;
  auto *names = qobject_cast<UserNameScreen *>(nav->currentScreen());
  QTest::keyClicks(names->input(), QStringLiteral("demo"));
  cash_sale::tap(names->submitButton());
  if (!waitFor([nav] { return nav->currentRoute() == QLatin1String("/passcode"); }, 20000)) return false;
  auto *pass = qobject_cast<PasscodeScreen *>(nav->currentScreen());
  QTest::keyClicks(pass->passcodeInput(), QStringLiteral("1234"));
  if (!waitFor([] { return Get::find<AuthenticationController>()->passCodeStatus.value(); }, 20000)) return false;
  cash_sale::tap(pass->submitButton());
  if (!waitFor([nav] { return nav->currentRoute() == QLatin1String("/home"); }, 120000)) return false;
  CashController *cash = Get::find<CashController>();
  if (!waitFor([&] {
        return t->walk().home() && t->walk().home()->isInitialized() && cash->isDrawerListLoaded.value() &&
               !cash->isDrawerListLoading.value() && !Get::find<PaymentModesController>()->paymentModes.value().isEmpty();
      }, 60000))
    return false;
  g_terminal = std::move(t);
  return true;
}

// One sale from its scan to the result page, then back to the Sales page (not timed): its time in seconds, or
// none (said in `state`).
std::optional<double> sellOnce(benchmark::State &state) {
  const cash_sale::Walk walk = g_terminal->walk();
  if (!walk.ready()) {
    state.SkipWithError("the Sales page is not ready");
    return std::nullopt;
  }
  QElapsedTimer clock;
  clock.start();
  if (!walk.scan(kItem) || !walk.checkout() || !walk.payInCash() || !walk.resultPage(120000)) {
    state.SkipWithError("the sale did not reach its result page");
    return std::nullopt;
  }
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  if (!walk.backToSales()) state.SkipWithError("the Sales page did not come back");
  return seconds;
}

void timeSale(benchmark::State &state) {
  if (const std::optional<double> seconds = sellOnce(state)) state.SetIterationTime(*seconds);
}

// Which requests the back office accepts and never answers (the route is not run).
enum class Held { Everything, InvoiceWrite, Pricing };

void silence(Held what) {
  RouteOverride held;
  held.json = Json{{"message", "late"}};
  held.delayMs = 600000;
  LocalBackOffice &office = g_terminal->office;
  switch (what) {
  case Held::Everything:
    office.setOverride("", "", "/**", held);
    break;
  case Held::InvoiceWrite:
    office.setOverride("INVOICE", "POST", "invoices", held);
    break;
  case Held::Pricing:
    office.setOverride("PROMOTIONS", "POST", "promotions/apply", held);
    office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", held);
    break;
  }
}

// The back office answers again, and the terminal takes it as answering (as after a sign-in).
void answering() {
  g_terminal->office.clearOverrides();
  CheckoutRepository::forgetSilence();
  pricing_silence::forget();
}

void BM_AnsweringSale(benchmark::State &state) {
  if (!g_terminal) return state.SkipWithError("the terminal did not start");
  answering();
  for (auto _ : state) timeSale(state);
}

void firstSale(benchmark::State &state, Held what) {
  if (!g_terminal) return state.SkipWithError("the terminal did not start");
  for (auto _ : state) {
    answering();
    silence(what);
    timeSale(state);
  }
  answering();
}

void nextSale(benchmark::State &state, Held what) {
  if (!g_terminal) return state.SkipWithError("the terminal did not start");
  answering();
  silence(what);
  if (!sellOnce(state)) return; // the first, not counted
  for (auto _ : state) timeSale(state);
  answering();
}

void BM_SilentFirstSale(benchmark::State &state) { firstSale(state, Held::Everything); }
void BM_SilentNextSale(benchmark::State &state) { nextSale(state, Held::Everything); }
void BM_InvoiceSilentFirstSale(benchmark::State &state) { firstSale(state, Held::InvoiceWrite); }
void BM_InvoiceSilentNextSale(benchmark::State &state) { nextSale(state, Held::InvoiceWrite); }
void BM_PricingSilentFirstSale(benchmark::State &state) { firstSale(state, Held::Pricing); }
void BM_PricingSilentNextSale(benchmark::State &state) { nextSale(state, Held::Pricing); }

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("POS_FAKE_BACKOFFICE")) qputenv("POS_FAKE_BACKOFFICE", POS_FAKE_BACKOFFICE_PATH);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
  if (!startTerminal()) fprintf(stderr, "the terminal did not reach its home screen\n");
  for (const auto &[name, run] : {std::pair{"BM_AnsweringSale", &BM_AnsweringSale},
                                  std::pair{"BM_SilentFirstSale", &BM_SilentFirstSale},
                                  std::pair{"BM_SilentNextSale", &BM_SilentNextSale},
                                  std::pair{"BM_InvoiceSilentFirstSale", &BM_InvoiceSilentFirstSale},
                                  std::pair{"BM_InvoiceSilentNextSale", &BM_InvoiceSilentNextSale},
                                  std::pair{"BM_PricingSilentFirstSale", &BM_PricingSilentFirstSale},
                                  std::pair{"BM_PricingSilentNextSale", &BM_PricingSilentNextSale}})
    benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The application's order of ending (app_end.h): the transport, the window, the controllers, the stores; then
  // the local back office and the rest of the terminal's frame.
  app_end::closeTransport();
  if (g_terminal) {
    closeAllDialogs();
    if (auto *sync = Get::tryFind<ProductSyncManager>()) sync->dispose();
    g_terminal->host.reset();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  app_end::windowGone();
  g_terminal.reset();
  return 0;
}
