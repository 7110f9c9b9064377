// The product synchronisation and the product list on generated catalogues of 1k, 10k and 50k items:
// a full synchronisation from the local back office over HTTPS, one list page with a search text, one search
// keystroke through the sale controller's product-list state, and the start-up of the product list with the
// catalogue on disk. Prints figures and the peak memory; asserts nothing.
//
//   ninja -C build bench_sync && build/bin/bench_sync
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/registry.h"
#include "support/local_back_office.h"
#include "utils/app_paths.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_http/network_http.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

std::unique_ptr<LocalBackOffice> g_office;
int g_officeSize = -1;

double peakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0; // KiB on Linux
}

// The local back office serving a catalogue of `size` items.
bool ensureBackOffice(int size) {
  if (g_office && g_officeSize == size) return true;
  g_office = std::make_unique<LocalBackOffice>();
  if (!g_office->start({.catalogueSize = size, .seed = 5, .demo = false, .fixturesDir = {}, .stateDir = {}})) {
    fprintf(stderr, "local back office: %s\n", qPrintable(g_office->errorString()));
    g_office.reset();
    return false;
  }
  g_office->applyEnvironment();
  g_officeSize = size;
  return true;
}

SyncOutcome runSync() {
  Get::remove<ProductSyncManager>();
  dataStorages().remove(QString::fromLatin1(ProductSyncManager::kSyncCompletedKey));
  return QCoro::waitFor(ProductSyncManager::instance().syncProducts());
}

// A catalogue of `size` items on disk (synchronised once, untimed).
bool ensureCatalogue(benchmark::State &state, int size) {
  if (!ensureBackOffice(size)) {
    state.SkipWithError("the local back office did not start");
    return false;
  }
  if (CatalogueStore::count() != size && !runSync().completed()) {
    state.SkipWithError("the synchronisation failed");
    return false;
  }
  return true;
}

void BM_FullSync(benchmark::State &state) {
  const int size = int(state.range(0));
  if (!ensureBackOffice(size)) return state.SkipWithError("the local back office did not start");
  int stored = 0;
  for (auto _ : state) {
    const SyncOutcome outcome = runSync();
    if (!outcome.completed()) return state.SkipWithError(qPrintable(outcome.error));
    stored = outcome.productCount;
  }
  state.counters["items"] = stored;
  state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_ListPageWithSearch(benchmark::State &state) {
  if (!ensureCatalogue(state, int(state.range(0)))) return;
  SalesController sale;
  sale.searchController = QStringLiteral("dream");
  sale.sortBy = QStringLiteral("Price: Low to High");
  for (auto _ : state) {
    sale.restartItems();
    benchmark::DoNotOptimize(sale.displayedItems.value().size());
  }
  state.counters["shown"] = double(sale.displayedItems.value().size());
  state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_SearchKeystroke(benchmark::State &state) {
  if (!ensureCatalogue(state, int(state.range(0)))) return;
  SalesController sale;
  const QString typed = QStringLiteral("northern lights");
  int i = 0;
  for (auto _ : state) {
    // One more character typed (then starting over): the grid restarts with the new text.
    sale.searchController = typed.left(1 + i++ % typed.size());
    sale.restartItems();
    benchmark::DoNotOptimize(sale.displayedItems.value().size());
  }
  state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_ProductListStartup(benchmark::State &state) {
  if (!ensureCatalogue(state, int(state.range(0)))) return;
  Get::find<OfflineController>()->isOfflineMode = true; // groups from the store: no network in the figure
  for (auto _ : state) {
    auto sale = std::make_unique<SalesController>();
    QCoro::waitFor(sale->getAllItemsGroup());
    sale->restartItems();
    benchmark::DoNotOptimize(sale->displayedItems.value().size());
  }
  Get::find<OfflineController>()->isOfflineMode = false;
  state.counters["peak_rss_MB"] = peakRssMb();
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("POS_FAKE_BACKOFFICE")) qputenv("POS_FAKE_BACKOFFICE", POS_FAKE_BACKOFFICE_PATH);
  // The synchronisation logs every page; the figures are what matter here.
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));

  QTemporaryDir dir;
  setAppDocumentsDir(dir.path());
  KeyValueStore::init(dir.path());
  initHive();
  NetworkHttp::setProbe([]() -> QCoro::Task<NetworkHttp::ProbeResult> { co_return NetworkHttp::ProbeResult::Reachable; });
  Get::put(new OfflineController);
  saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
  ProductSyncManager::setStartDelay(0);

  for (int size : {1000, 10000, 50000}) {
    benchmark::RegisterBenchmark("BM_FullSync", BM_FullSync)->Arg(size)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_ListPageWithSearch", BM_ListPageWithSearch)->Arg(size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_SearchKeystroke", BM_SearchKeystroke)->Arg(size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ProductListStartup", BM_ProductListStartup)->Arg(size)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Get::reset();
  g_office.reset();
  return 0;
}
