// The sales list as the cashier drives it, offscreen, on generated catalogues (1k, 10k, 50k and 100k items by
// default; `--sizes=1000,100000` chooses): a keystroke in the search field until the list is painted again, and
// scrolling through 10,000 items page by page with the memory before and after. Prints figures; asserts nothing.
//
//   ninja -C build bench_product_grid && build/bin/bench_product_grid [--sizes=100000]
#include "app/controller/app_end.h"
#include "app/controller/controllers.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/pages/sales_screen/sales_screen.h"
#include "core/registry.h"
#include "utils/app_paths.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "bench/bench_sizes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <map>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

// Names are two random words from this list plus the index, so typing "dream" or "kush" matches
// only a share of the rows.
const char *kWords[] = {"Gummy", "Flower", "Pre-Roll", "Vape", "Oil", "Capsule", "Sativa", "Indica", "Hybrid",
                        "Blue", "Dream", "Kush", "Haze", "Mint", "Berry", "Lemon", "Gold", "Night", "Sour", "Diesel"};
const char *kGroups[] = {"Flower", "Pre-Roll Flower", "Edibles", "Vapes", "Extracts", "Topicals", "Accessories"};

// The draws happen in a fixed order (two words, group, stock, price); changing that order changes
// every generated row for the same seed.
Json makeItem(int i, std::mt19937 &rng) {
  std::uniform_int_distribution<int> word(0, int(std::size(kWords)) - 1);
  std::uniform_int_distribution<int> group(0, int(std::size(kGroups)) - 1);
  std::uniform_int_distribution<int> stock(-2, 40);
  std::uniform_int_distribution<int> cents(99, 9999);
  Json j = Json::object();
  j["id"] = "ITEM-" + std::to_string(i);
  j["name"] = std::string(kWords[word(rng)]) + " " + kWords[word(rng)] + " " + std::to_string(i);
  j["item_code"] = "SKU-" + std::to_string(100000 + i);
  j["item_name"] = "Brand - " + j["name"].get<std::string>();
  j["item_group"] = kGroups[group(rng)];
  j["stockEntries"] = Json::array({Json{{"batch_no", "B-" + std::to_string(i)}, {"stock_value", 5}}});
  j["actual_qty"] = stock(rng);
  j["description"] = "Generated item number " + std::to_string(i) + " for measuring the sales list.";
  // One hundred null keys make each stored row wider, as a real record would be.
  for (int k = 0; k < 100; ++k) j["field_" + std::to_string(k)] = nullptr;
  j["upc"] = std::to_string(600000000000LL + i);
  j["equivalent_to"] = "3.5";
  j["variants"] = Json::array({Json{{"equivalent_to", "1"}, {"item_code", "V1-" + std::to_string(i)}},
                               Json{{"equivalent_to", "3.5"}, {"item_code", "V3-" + std::to_string(i)}}});
  j["supplier_sku"] = std::to_string(10000 + i % 90000);
  j["price_list_rate"] = cents(rng) / 100.0;
  return j;
}

// Resident memory now (not the peak), in MB.
double residentMb() {
  // The second field of /proc/self/statm is resident pages; it is multiplied by the page size and
  // divided by 1 MiB (e.g. 25,600 pages × 4,096 B = 100 MB). It yields 0 when the file can't be
  // read or has fewer than two fields.
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? double(parts[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The window owns the sales screen through Qt parenting; `screen` is a non-owning pointer that is
// valid only while `window` lives.
struct Screen {
  std::unique_ptr<QWidget> window;
  SalesScreen *screen = nullptr;
};

// The application's store holding a catalogue of `n` items (a new generation per size) and a sales screen
// shown over it.
Screen g_current; // closed in main() while the application still exists
// −1 matches no size, so the first call always builds a catalogue.
int g_currentSize = -1;

// Asking again for the same size returns the same screen; a new size destroys the previous window
// before the new generation is written.
Screen &screenFor(int n) {
  Screen &current = g_current;
  int &currentSize = g_currentSize;
  if (currentSize == n) return current;
  current.window.reset();
  {
    std::mt19937 rng(42);
    CatalogueStore::beginGeneration();
    Json page = Json::array();
    for (int i = 0; i < n; ++i) {
      page.push_back(makeItem(i, rng));
      // Rows are written in pages of 200, with the remainder flushed on the last row: 450 items
      // make writes of 200, 200 and 50.
      if (page.size() == 200 || i == n - 1) {
        CatalogueStore::writeRows(page);
        page = Json::array();
      }
    }
    // A failed commit is only printed; the benchmark still runs on whatever the store holds.
    if (!CatalogueStore::commitGeneration()) std::fprintf(stderr, "the catalogue was not written\n");
  }
  // Both counts are set to n, as if a sync had fetched every item.
  ProductSyncManager::instance().fetchedCount = n;
  ProductSyncManager::instance().totalCount = n;
  // A fresh sales controller per size (the screen of the previous size is gone).
  Get::remove<SalesController>();
  controllers::registerSplash();
  current.window = std::make_unique<QWidget>();
  current.window->resize(1280, 720);
  auto *l = new QVBoxLayout(current.window.get());
  current.screen = new SalesScreen(&ProductSyncManager::instance(), current.window.get());
  l->addWidget(current.screen);
  current.window->show();
  while (!current.screen->firstLoadDone()) QCoreApplication::processEvents();
  // One more pass delivers the events posted during the first load before any timing starts.
  QCoreApplication::processEvents();
  // The size is recorded only once the screen has loaded, so a size whose set-up did not finish is
  // not returned as ready.
  currentSize = n;
  return current;
}

void BM_GridKeystroke(benchmark::State &state) {
  Screen &s = screenFor(int(state.range(0)));
  const QString typed = QStringLiteral("dream kush");
  int i = 0;
  // `i` cycles through the prefixes of the ten-character text: i=0 gives "d", i=9 gives "dream
  // kush", and i=10 starts again at "d".
  for (auto _ : state) {
    // One more character typed (then starting over), and the list painted again.
    s.screen->searchField()->setText(typed.left(1 + i++ % typed.size()));
    // repaint() paints immediately, so each timed step includes painting the filtered list.
    s.screen->listArea()->viewport()->repaint();
  }
  // The search is cleared so the next benchmark on this screen starts from the unfiltered list.
  s.screen->searchField()->clear();
  state.counters["rows"] = s.screen->listModel()->rowCount();
}

void BM_GridScroll10k(benchmark::State &state) {
  Screen &s = screenFor(int(state.range(0)));
  // A catalogue smaller than 10,000 is scrolled to its end: 1,000 items give a target of 1,000.
  const int target = std::min(10000, int(state.range(0)));
  double before = 0, after = 0;
  int widgetsBefore = 0, widgetsAfter = 0;
  for (auto _ : state) {
    // Resetting the list and reading memory and widget counts are kept out of the timed part.
    state.PauseTiming();
    s.screen->clearAndFetchItems();
    QCoreApplication::processEvents();
    before = residentMb();
    // Every widget under the window is counted, so widgets created per scrolled row would show as
    // a difference.
    widgetsBefore = int(s.window->findChildren<QWidget *>().size());
    state.ResumeTiming();
    QScrollBar *bar = s.screen->listArea()->verticalScrollBar();
    // Each pass jumps to the bottom so the list asks for its next page; the loop stops at the
    // target or when the model has nothing more to fetch.
    while (s.screen->listModel()->rowCount() < target && s.screen->listModel()->canFetchMore(QModelIndex())) {
      bar->setValue(bar->maximum());
      QCoreApplication::processEvents();
      s.screen->listArea()->viewport()->repaint();
    }
    state.PauseTiming();
    after = residentMb();
    widgetsAfter = int(s.window->findChildren<QWidget *>().size());
    state.ResumeTiming();
  }
  state.counters["rows"] = s.screen->listModel()->rowCount();
  state.counters["rss_before_MB"] = before;
  state.counters["rss_after_MB"] = after;
  // Growth can be negative if memory was released while scrolling.
  state.counters["growth_MB"] = after - before;
  state.counters["widgets_before"] = widgetsBefore;
  state.counters["widgets_after"] = widgetsAfter;
  std::printf("scrolled %d of %d items: resident memory %.1f MB -> %.1f MB (+%.1f MB), widgets %d -> %d\n",
              s.screen->listModel()->rowCount(), int(state.range(0)), before, after, after - before, widgetsBefore,
              widgetsAfter);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  // Offscreen is used unless the caller already chose a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Debug, info and warning output are silenced so that only the printed figures remain.
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
  const QList<int> sizes = bench::takeSizes(argc, argv);

  // The temporary directory holds the documents folder and key-value store for the whole run, and
  // is removed when main() returns.
  QTemporaryDir dir;
  setAppDocumentsDir(dir.path());
  KeyValueStore::init(dir.path());
  initHive();
  controllers::registerEntry();
  controllers::registerRoot();
  Get::find<AuthenticationController>()->userIsAdmin = true;
  controllers::registerSplash();
  controllers::registerEntryLate();

  for (int size : sizes) {
    benchmark::RegisterBenchmark("BM_GridKeystroke", BM_GridKeystroke)->Arg(size)->Unit(benchmark::kMillisecond);
    // The scroll runs once per size, since every run resets and refills the list.
    benchmark::RegisterBenchmark("BM_GridScroll10k", BM_GridScroll10k)->Arg(size)->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The application's order of ending (app_end.h): the transport, the screen, the controllers, the stores; the
  // application when main() returns.
  app_end::closeTransport();
  g_current.window.reset();
  app_end::windowGone();
  return 0;
}
