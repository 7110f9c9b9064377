// The product synchronisation and the product list on generated catalogues (1k, 10k, 50k and 100k items by
// default; `--sizes=1000,10000` chooses): a full synchronisation from the local back office over HTTPS beside
// its floor measured in the same run, two re-synchronisations over the full store, one list page with a search
// text, one search keystroke through the sale controller's product-list state, and the start-up of the product
// list with the catalogue on disk. While a synchronisation runs, a 10 ms timer and a search keystroke every
// 150 ms run on the UI thread: the longest time between two ticks ("longest UI gap"), the most CPU time the UI
// thread itself spent between two ticks ("UI busy": on a loaded machine a gap is mostly the thread waiting for a
// core) and the 99th percentile of the keystrokes are printed, with the store's size on disk after the first
// synchronisation and after two re-synchronisations. A keystroke is timed as the cashier sees it: one more
// character in the real sales list's search field (offscreen), until the list is painted again, on the catalogue
// in use (the list's own sync manager stays idle: while its manager syncs, the sales screen shows the progress
// instead of the list). Beside it, in a window of its own, a second Sales page follows the running
// synchronisation as the terminal's does: it shows "Syncing products... N%" and, when the synchronisation ends,
// starts its list over from the new catalogue and shows it. "The switch" is the time from the last page's
// progress until that list has been painted (the new generation flushed and switched in, the readers moved to its
// file, the replaced file deleted, the taxes and settings steps, the list's restart); its longest UI gap is
// printed per synchronisation. `--resyncs=N` sets the number of re-synchronisations (2 by default). Prints figures
// and the peak memory; asserts nothing.
//
// The floor of a synchronisation is the sum of (a) fetching every page over the same HTTPS connection without
// reading it and (b) parsing the same page bytes and inserting their rows with one prepared statement into a
// bare table with the same indexed columns. "ratio" is the synchronisation's time over that sum.
//
//   ninja -C build bench_sync && build/bin/bench_sync [--sizes=1000,10000,50000,100000]
#include "app/controller/app_end.h"
#include "app/controller/controllers.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/pages/sales_screen/product_grid.h"
#include "app/pages/sales_screen/sales_screen.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/json.h"
#include "core/registry.h"
#include "support/local_back_office.h"
#include "utils/app_paths.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sql_statement.h"
#include "utils/network_http/network_http.h"
#include "bench/bench_sizes.h"

#include <QApplication>
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>
#include <memory>
#include <sys/resource.h>
#include <ctime>

namespace {

std::unique_ptr<LocalBackOffice> g_office;
int g_officeSize = -1;
QString g_dir;
int g_resyncs = 2;

double peakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0; // KiB on Linux
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The local back office serving a catalogue of `size` items.
bool ensureBackOffice(int size) {
  if (g_office && g_officeSize == size) return true;
  g_office.reset();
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

// The sales list as the cashier sees it, offscreen at 1280x720, over the catalogue in use. Its own sync manager
// stays idle, so the list is what it shows.
struct SalesList {
  std::unique_ptr<ProductSyncManager> idle;
  std::unique_ptr<QWidget> window;
  SalesScreen *screen = nullptr;

  SalesList() {
    idle = std::make_unique<ProductSyncManager>();
    idle->fetchedCount = 1; // a catalogue was synchronised: the list, not "Sync all products"
    window = std::make_unique<QWidget>();
    window->resize(1280, 720);
    auto *l = new QVBoxLayout(window.get());
    screen = new SalesScreen(idle.get(), window.get());
    l->addWidget(screen);
    window->show();
    while (!screen->firstLoadDone()) QCoreApplication::processEvents();
  }
  ~SalesList() { window.reset(); } // the screen goes before its manager
};

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The Sales page as the terminal shows it while a synchronisation runs, in a window of its own at 1280x720: over
// the running manager it shows the progress, and at the end it starts its list over and shows it.
struct FollowingSalesPage {
  std::unique_ptr<QWidget> window;
  SalesScreen *screen = nullptr;

  explicit FollowingSalesPage(ProductSyncManager *running) {
    window = std::make_unique<QWidget>();
    window->resize(1280, 720);
    auto *l = new QVBoxLayout(window.get());
    screen = new SalesScreen(running, window.get());
    l->addWidget(screen);
    window->show();
    while (!screen->firstLoadDone()) QCoreApplication::processEvents();
  }
};

// The UI thread while a synchronisation runs: a 10 ms timer notes the longest time between two of its ticks, and
// a search keystroke every 150 ms (one more character typed into the sales list's search field, until the list
// is painted again) notes how long each one took, and how much of it the UI thread itself ran. With a running
// manager, the Sales page that follows it is timed through the switch (see the top of this file).
class UiProbe : public QObject {
public:
  explicit UiProbe(ProductSyncManager *running = nullptr) {
    m_tick.setInterval(10);
    m_tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_tick, &QTimer::timeout, [this] { noteTick(); });
    m_keys.setInterval(150);
    QObject::connect(&m_keys, &QTimer::timeout, [this] {
      static const QString typed = QStringLiteral("northern lights");
      QElapsedTimer t;
      t.start();
      const double cpu0 = threadCpuMs();
      m_list.screen->searchField()->setText(typed.left(1 + m_typed++ % typed.size()));
      m_list.screen->listArea()->viewport()->repaint();
      m_keystrokesMs << double(t.nsecsElapsed()) / 1e6;
      m_keystrokesCpuMs << threadCpuMs() - cpu0;
    });
    if (running) {
      m_running = running;
      m_following = std::make_unique<FollowingSalesPage>(running);
      // The last page's progress starts the switch.
      QObject::connect(&running->syncProgress, &ObservableBase::changed, this, [this] {
        if (m_running->isSyncing.value()) m_lastPageAt = seconds();
      });
      QStackedWidget *stack = m_following->screen->listStack();
      for (int i = 0; i < stack->count(); ++i) {
        QWidget *page = stack->widget(i);
        if (auto *view = qobject_cast<QAbstractScrollArea *>(page)) page = view->viewport();
        page->installEventFilter(this);
      }
    }
  }
  void start() {
    m_run.start();
    m_since.start();
    m_tick.start();
    m_keys.start();
  }
  // With a running manager: until its Sales page has painted its list after the synchronisation (a bound ends a
  // page that never does).
  void stop() {
    if (m_following) {
      QElapsedTimer bound;
      bound.start();
      while (m_switchEnd < 0 && bound.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    noteTick();
    m_tick.stop();
    m_keys.stop();
  }
  double longestGapMs() const { return m_longestMs; }
  double longestBusyMs() const { return m_longestBusyMs; }
  // "3 over 50 ms, at 0.1 s (120 ms), 30.2 s (80 ms)": where the long gaps fell in the run.
  QString longGaps() const {
    QStringList at;
    for (const Gap &g : m_gaps)
      if (g.ms > 50) at << QStringLiteral("%1 s (%2 ms)").arg(g.start, 0, 'f', 1).arg(g.ms, 0, 'f', 0);
    return QStringLiteral("%1 over 50 ms%2%3").arg(at.size()).arg(at.isEmpty() ? "" : ", at ").arg(at.mid(0, 8).join(", "));
  }
  // The switch: its length and its longest UI gap (a gap that overlaps it counts whole); negative when the page
  // never painted its list.
  double switchSeconds() const { return m_switchEnd < 0 || m_lastPageAt < 0 ? -1 : m_switchEnd - m_lastPageAt; }
  double switchGapMs() const {
    if (m_switchEnd < 0 || m_lastPageAt < 0) return -1;
    double longest = 0;
    for (const Gap &g : m_gaps)
      if (g.start + g.ms / 1000.0 >= m_lastPageAt && g.start <= m_switchEnd) longest = std::max(longest, g.ms);
    return longest;
  }
  // "at 41.2 s, 1.3 s long; gaps over 20 ms in it: +0.4 s (31 ms)": where the switch's gaps fell.
  QString switchGaps() const {
    if (switchSeconds() < 0) return QStringLiteral("the Sales page did not show its list");
    QStringList at;
    for (const Gap &g : m_gaps)
      if (g.ms > 20 && g.start + g.ms / 1000.0 >= m_lastPageAt && g.start <= m_switchEnd)
        at << QStringLiteral("+%1 s (%2 ms)").arg(g.start - m_lastPageAt, 0, 'f', 2).arg(g.ms, 0, 'f', 0);
    // The run's start on the monotonic clock, to find the switch in a profile (perf record -k CLOCK_MONOTONIC).
    return QStringLiteral("at %1 s (monotonic %2 s), %3 s long; gaps over 20 ms in it: %4")
        .arg(m_lastPageAt, 0, 'f', 1)
        .arg(double(m_run.msecsSinceReference()) / 1000.0 + m_lastPageAt, 0, 'f', 3)
        .arg(switchSeconds(), 0, 'f', 2)
        .arg(at.isEmpty() ? QStringLiteral("none") : at.join(QStringLiteral(", ")));
  }
  const QList<double> &keystrokesMs() const { return m_keystrokesMs; }
  const QList<double> &keystrokesCpuMs() const { return m_keystrokesCpuMs; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // The list area painted once the synchronisation is over: the switch ends with this paint's tick.
    if (event->type() == QEvent::Paint && m_running && !m_running->isSyncing.value() && m_lastPageAt >= 0 &&
        m_following->screen->listStack()->currentWidget() != m_following->screen->syncLabel()->parentWidget())
      m_painted = true;
    return QObject::eventFilter(watched, event);
  }

private:
  struct Gap {
    double start; // seconds into the run
    double ms;
  };
  double seconds() const { return double(m_run.nsecsElapsed()) / 1e9; }
  void noteTick() {
    const double ms = double(m_since.nsecsElapsed()) / 1e6;
    const double cpu = threadCpuMs();
    if (m_cpuMs >= 0) m_longestBusyMs = std::max(m_longestBusyMs, cpu - m_cpuMs);
    m_cpuMs = cpu;
    m_longestMs = std::max(m_longestMs, ms);
    m_gaps << Gap{seconds() - ms / 1000.0, ms};
    if (m_painted && m_switchEnd < 0) m_switchEnd = seconds();
    m_since.start();
  }
  QTimer m_tick, m_keys;
  QElapsedTimer m_since, m_run;
  QList<Gap> m_gaps;
  SalesList m_list;
  ProductSyncManager *m_running = nullptr;
  std::unique_ptr<FollowingSalesPage> m_following;
  double m_lastPageAt = -1, m_switchEnd = -1;
  bool m_painted = false;
  int m_typed = 0;
  double m_longestMs = 0;
  double m_cpuMs = -1, m_longestBusyMs = 0;
  QList<double> m_keystrokesMs, m_keystrokesCpuMs;
};

double percentile(QList<double> values, double p) {
  if (values.isEmpty()) return 0;
  std::sort(values.begin(), values.end());
  const qsizetype at = std::clamp<qsizetype>(qsizetype(std::ceil(p * double(values.size()))) - 1, 0, values.size() - 1);
  return values[at];
}

double megabytes(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

// The store's size once the replaced generation's file is gone (it is deleted on a worker after the switch).
qint64 settledStoreBytes() {
  QThreadPool::globalInstance()->waitForDone();
  return CatalogueStore::diskBytes();
}

SyncOutcome runSync() {
  // The key first: a new manager reads it once, and one that finds a completed synchronisation asks before
  // running again (and, with no one to answer, declines).
  dataStorages().remove(QString::fromLatin1(ProductSyncManager::kSyncCompletedKey));
  Get::remove<ProductSyncManager>();
  controllers::registerEntryLate();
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

// --- the floor ---------------------------------------------------------------------------------------------

struct Floor {
  double fetchSeconds = 0;       // every page over one HTTPS connection, bytes not read
  double parseInsertSeconds = 0; // parse the same bytes, insert the rows with one prepared statement
  int pages = 0;
  int rows = 0;
};

// A bare table with the catalogue's indexed columns, in a database file of its own with the store's settings.
sqlite3 *openBareTable() {
  const QString path = QDir(g_dir).filePath(QStringLiteral("floor.sqlite"));
  QFile::remove(path);
  QFile::remove(path + "-wal");
  QFile::remove(path + "-shm");
  sqlite3 *db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sql::exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16000;"
                "CREATE TABLE bare(position INTEGER NOT NULL, item_id TEXT, item_code TEXT, upc TEXT, "
                "supplier_sku TEXT, name_lower TEXT, item_name_lower TEXT, code_lower TEXT, upc_lower TEXT, "
                "group_lower TEXT, price REAL, stock REAL, json TEXT NOT NULL);"
                "CREATE UNIQUE INDEX bare_position ON bare(position);"
                "CREATE INDEX bare_id ON bare(item_id);"
                "CREATE INDEX bare_code ON bare(item_code, position);"
                "CREATE INDEX bare_upc ON bare(upc, position);"
                "CREATE INDEX bare_sku ON bare(supplier_sku, position);"
                "CREATE INDEX bare_price ON bare(COALESCE(price, 0), position);");
  return db;
}

std::optional<QString> textOf(const Json &row, const char *key) {
  const Json &v = json::at(row, key);
  if (v.is_string()) return QString::fromStdString(v.get_ref<const std::string &>());
  return std::nullopt;
}
std::optional<QString> lowerOf(const Json &row, const char *key) {
  auto t = textOf(row, key);
  if (t) *t = t->toLower();
  return t;
}
std::optional<double> numberOf(const Json &row, const char *key) {
  const Json &v = json::at(row, key);
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

// Every page requested once, untimed: the local back office renders a page at its first request and keeps it,
// so the floor and the synchronisation both measure serving pages, not rendering them.
QCoro::Task<void> warmPages(int size) {
  QNetworkAccessManager nam;
  const QString base = g_office->baseUrl(QStringLiteral("CATALOGS")) + QStringLiteral("items/mobile-app");
  for (int start = 0; start <= size; start += 200) {
    QNetworkRequest request(QUrl(base + QStringLiteral("?variants=true&warehouse_id=WH-001&limit=200&start=%1&sync=true")
                                            .arg(start)));
    QNetworkReply *reply = nam.get(request);
    co_await qCoro(reply).waitForFinished();
    reply->readAll();
    reply->deleteLater();
  }
}

QCoro::Task<Floor> measureFloor(int size) {
  Floor f;
  QNetworkAccessManager nam;
  sqlite3 *db = openBareTable();
  sql::Statement insert(db, "INSERT INTO bare VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  const QString base = g_office->baseUrl(QStringLiteral("CATALOGS")) + QStringLiteral("items/mobile-app");
  qint64 position = 0;
  QElapsedTimer fetch, work;
  for (int start = 0; start <= size; start += 200) {
    QNetworkRequest request(QUrl(base + QStringLiteral("?variants=true&warehouse_id=WH-001&limit=200&start=%1&sync=true")
                                            .arg(start)));
    fetch.start();
    QNetworkReply *reply = nam.get(request);
    co_await qCoro(reply).waitForFinished();
    const QByteArray bytes = reply->readAll(); // taken as they are: the floor does not read them
    f.fetchSeconds += double(fetch.nsecsElapsed()) / 1e9;
    reply->deleteLater();
    ++f.pages;

    work.start();
    const Json body = json::parse(bytes).value_or(Json()); // the terminal's own parser
    const Json &rows = json::at(body, "result");
    sql::exec(db, "BEGIN");
    if (rows.is_array()) {
      for (const Json &row : rows) {
        insert.reset();
        insert.bind(1, position++).bind(2, textOf(row, "id")).bind(3, textOf(row, "item_code"))
            .bind(4, textOf(row, "upc")).bind(5, textOf(row, "supplier_sku")).bind(6, lowerOf(row, "name"))
            .bind(7, lowerOf(row, "item_name")).bind(8, lowerOf(row, "item_code")).bind(9, lowerOf(row, "upc"))
            .bind(10, lowerOf(row, "item_group")).bind(11, numberOf(row, "price_list_rate"))
            .bind(12, numberOf(row, "actual_qty"))
            .bind(13, row.dump(-1, ' ', false, Json::error_handler_t::replace));
        insert.exec();
        ++f.rows;
      }
    }
    sql::exec(db, "COMMIT");
    f.parseInsertSeconds += double(work.nsecsElapsed()) / 1e9;
    if (!rows.is_array() || rows.empty()) break;
  }
  sqlite3_close_v2(db);
  co_return f;
}

// --- benchmarks ----------------------------------------------------------------------------------------------

void BM_FullSync(benchmark::State &state) {
  const int size = int(state.range(0));
  if (!ensureBackOffice(size)) return state.SkipWithError("the local back office did not start");
  QCoro::waitFor(warmPages(size));
  const Floor floor = QCoro::waitFor(measureFloor(size));
  // From an empty catalogue: a new store file each time.
  CatalogueStore::clear();
  int stored = 0;
  double seconds = 0, cpu = 0, maxGapMs = 0, uiGapMs = 0, uiBusyMs = 0;
  QList<double> keystrokes, keystrokesCpu;
  QString longGaps, switchGaps;
  double switchGapMs = -1;
  for (auto _ : state) {
    // The progress the sales list and the sync screens show: the longest time without a change.
    QElapsedTimer sinceProgress;
    QMetaObject::Connection progress;
    dataStorages().remove(QString::fromLatin1(ProductSyncManager::kSyncCompletedKey));
    Get::remove<ProductSyncManager>();
    controllers::registerEntryLate();
    ProductSyncManager &manager = ProductSyncManager::instance();
    progress = QObject::connect(&manager.fetchedCount, &ObservableBase::changed, [&] {
      maxGapMs = std::max(maxGapMs, double(sinceProgress.nsecsElapsed()) / 1e6);
      sinceProgress.start();
    });
    UiProbe probe(&manager);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    sinceProgress.start();
    probe.start();
    const SyncOutcome outcome = QCoro::waitFor(manager.syncProducts());
    seconds = double(wall.nsecsElapsed()) / 1e9;
    probe.stop();
    uiGapMs = probe.longestGapMs();
    uiBusyMs = probe.longestBusyMs();
    keystrokes = probe.keystrokesMs();
    keystrokesCpu = probe.keystrokesCpuMs();
    longGaps = probe.longGaps();
    switchGapMs = probe.switchGapMs();
    switchGaps = probe.switchGaps();
    cpu = cpuSeconds() - cpu0;
    QObject::disconnect(progress);
    if (!outcome.completed()) {
      QString reason = outcome.error;
      if (outcome.kind == SyncOutcome::Kind::AlreadyRunning) reason = QStringLiteral("another one was running");
      else if (outcome.kind == SyncOutcome::Kind::Declined) reason = QStringLiteral("declined as already completed");
      const QByteArray why = ("the synchronisation failed: " + reason).toUtf8();
      std::fprintf(stderr, "%s\n", why.constData());
      return state.SkipWithError(why.constData());
    }
    stored = outcome.productCount;
  }
  const double floorSum = floor.fetchSeconds + floor.parseInsertSeconds;
  state.counters["items"] = stored;
  state.counters["sync_s"] = seconds;
  state.counters["floor_fetch_s"] = floor.fetchSeconds;
  state.counters["floor_parse_insert_s"] = floor.parseInsertSeconds;
  state.counters["floor_s"] = floorSum;
  state.counters["ratio"] = floorSum > 0 ? seconds / floorSum : 0;
  state.counters["cpu_s"] = cpu;
  state.counters["max_progress_gap_ms"] = maxGapMs;
  state.counters["ui_gap_ms"] = uiGapMs;
  state.counters["ui_busy_ms"] = uiBusyMs;
  state.counters["switch_gap_ms"] = switchGapMs;
  state.counters["keystroke_p99_ms"] = percentile(keystrokes, 0.99);
  state.counters["keystroke_cpu_p99_ms"] = percentile(keystrokesCpu, 0.99);
  state.counters["peak_rss_MB"] = peakRssMb();
  std::printf("sync %d items: %.2f s (CPU %.2f s) | floor %.2f s = fetch %.2f s + parse/insert %.2f s | ratio %.2f | "
              "longest progress gap %.0f ms | longest UI gap: %.0f ms (UI busy %.0f ms) | painted keystroke p99: %.1f ms "
              "(UI thread CPU p99 %.1f ms, %d keystrokes) | store file %.0f MB | peak RSS %.0f MB\n",
              stored, seconds, cpu, floorSum, floor.fetchSeconds, floor.parseInsertSeconds,
              floorSum > 0 ? seconds / floorSum : 0.0, maxGapMs, uiGapMs, uiBusyMs, percentile(keystrokes, 0.99),
              percentile(keystrokesCpu, 0.99), int(keystrokes.size()), megabytes(settledStoreBytes()), peakRssMb());
  std::printf("  UI gaps of the first sync: %s\n", qPrintable(longGaps));
  std::printf("  the Sales page's switch: longest UI gap %.0f ms; %s\n", switchGapMs, qPrintable(switchGaps));
  std::fflush(stdout);
}

// Re-synchronisations over the full store (two, or --resyncs=N), with the UI thread's timer and keystrokes running: each writes a
// new generation while the list answers from the one in use, then switches.
void BM_ReSync(benchmark::State &state) {
  const int size = int(state.range(0));
  if (!ensureCatalogue(state, size)) return;
  const qint64 afterFirst = settledStoreBytes();
  QList<double> seconds, keystrokes, keystrokesCpu, switchGapsMs;
  QStringList longGaps, switchGaps;
  double uiGapMs = 0, uiBusyMs = 0;
  qint64 afterTwo = 0;
  for (auto _ : state) {
    for (int round = 0; round < g_resyncs; ++round) {
      // The manager is made first (the harness's part); the probe covers the synchronisation itself.
      dataStorages().remove(QString::fromLatin1(ProductSyncManager::kSyncCompletedKey));
      dataStorages().flush();
      Get::remove<ProductSyncManager>();
      controllers::registerEntryLate();
      ProductSyncManager &manager = ProductSyncManager::instance();
      UiProbe probe(&manager);
      QElapsedTimer wall;
      wall.start();
      probe.start();
      const SyncOutcome outcome = QCoro::waitFor(manager.syncProducts());
      probe.stop();
      seconds << double(wall.nsecsElapsed()) / 1e9;
      if (!outcome.completed()) {
        const QByteArray why = ("the re-synchronisation failed: " + outcome.error).toUtf8();
        std::fprintf(stderr, "%s\n", why.constData());
        return state.SkipWithError(why.constData());
      }
      uiGapMs = std::max(uiGapMs, probe.longestGapMs());
      uiBusyMs = std::max(uiBusyMs, probe.longestBusyMs());
      keystrokes += probe.keystrokesMs();
      keystrokesCpu += probe.keystrokesCpuMs();
      longGaps << probe.longGaps();
      switchGapsMs << probe.switchGapMs();
      switchGaps << probe.switchGaps();
    }
    afterTwo = settledStoreBytes();
  }
  const double p99 = percentile(keystrokes, 0.99);
  const double growth = afterFirst > 0 ? double(afterTwo) / double(afterFirst) : 0.0;
  state.counters["items"] = CatalogueStore::count();
  state.counters["resync_s"] = seconds.isEmpty() ? 0.0 : seconds.last();
  state.counters["ui_gap_ms"] = uiGapMs;
  state.counters["ui_busy_ms"] = uiBusyMs;
  state.counters["switch_gap_ms"] = switchGapsMs.isEmpty() ? 0.0 : *std::max_element(switchGapsMs.begin(), switchGapsMs.end());
  state.counters["keystroke_p99_ms"] = p99;
  state.counters["keystroke_max_ms"] = percentile(keystrokes, 1.0);
  state.counters["keystroke_cpu_p99_ms"] = percentile(keystrokesCpu, 0.99);
  state.counters["store_MB_first"] = megabytes(afterFirst);
  state.counters["store_MB_after_resyncs"] = megabytes(afterTwo);
  state.counters["peak_rss_MB"] = peakRssMb();
  QStringList walls;
  for (double w : seconds) walls << QString::number(w, 'f', 2) + QStringLiteral(" s");
  std::printf("re-sync %d items: %s | longest UI gap: %.0f ms (UI busy %.0f ms) | painted keystroke p99: "
              "%.1f ms, slowest %.1f ms (UI thread CPU p99 %.1f ms, %d keystrokes) | "
              "store file %.0f MB after the first sync, %.0f MB after the re-syncs (%.2fx) | peak RSS %.0f MB\n",
              CatalogueStore::count(), qPrintable(walls.join(QStringLiteral(", "))), uiGapMs, uiBusyMs, p99,
              percentile(keystrokes, 1.0), percentile(keystrokesCpu, 0.99), int(keystrokes.size()),
              megabytes(afterFirst), megabytes(afterTwo), growth, peakRssMb());
  for (int i = 0; i < longGaps.size(); ++i) {
    std::printf("  UI gaps of re-sync %d: %s\n", i + 1, qPrintable(longGaps[i]));
    std::printf("  the Sales page's switch of re-sync %d: longest UI gap %.0f ms; %s\n", i + 1, switchGapsMs[i],
                qPrintable(switchGaps[i]));
  }
  std::fflush(stdout);
}

void BM_ListPageWithSearch(benchmark::State &state) {
  if (!ensureCatalogue(state, int(state.range(0)))) return;
  ProductListModel list;
  list.setFilters({QStringLiteral("dream"), QString(), ProductListModel::kPriceLowToHigh, false, false});
  for (auto _ : state) {
    list.restart();
    benchmark::DoNotOptimize(list.rowCount());
  }
  state.counters["shown"] = double(list.rowCount());
  state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_SearchKeystroke(benchmark::State &state) {
  if (!ensureCatalogue(state, int(state.range(0)))) return;
  ProductListModel list;
  const QString typed = QStringLiteral("northern lights");
  int i = 0;
  for (auto _ : state) {
    // One more character typed (then starting over): the grid restarts with the new text.
    list.setSearch(typed.left(1 + i++ % typed.size()));
    benchmark::DoNotOptimize(list.rowCount());
  }
  state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_ProductListStartup(benchmark::State &state) {
  if (!ensureCatalogue(state, int(state.range(0)))) return;
  Get::find<OfflineController>()->isOfflineMode = true; // groups from the store: no network in the figure
  for (auto _ : state) {
    auto grid = std::make_unique<ProductGridController>();
    QCoro::waitFor(grid->getAllItemsGroup());
    grid->model()->restart();
    benchmark::DoNotOptimize(grid->model()->rowCount());
  }
  Get::find<OfflineController>()->isOfflineMode = false;
  state.counters["peak_rss_MB"] = peakRssMb();
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("POS_FAKE_BACKOFFICE")) qputenv("POS_FAKE_BACKOFFICE", POS_FAKE_BACKOFFICE_PATH);
  // The synchronisation logs every page; the figures are what matter here.
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
  const QList<int> sizes = bench::takeSizes(argc, argv);
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (!a.startsWith("--resyncs=")) continue;
    g_resyncs = std::max(1, a.mid(10).toInt());
    for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
    --argc;
    break;
  }

  QTemporaryDir dir;
  g_dir = dir.path();
  setAppDocumentsDir(dir.path());
  KeyValueStore::init(dir.path());
  initHive();
  NetworkHttp::setProbe([]() -> QCoro::Task<NetworkHttp::ProbeResult> { co_return NetworkHttp::ProbeResult::Reachable; });
  // The controllers the sales list looks up, as the terminal's start-up registers them.
  controllers::registerEntry();
  controllers::registerRoot();
  Get::find<AuthenticationController>()->userIsAdmin = true;
  controllers::registerSplash();
  controllers::registerEntryLate();
  saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
  ProductSyncManager::setStartDelay(0);

  for (int size : sizes) {
    benchmark::RegisterBenchmark("BM_FullSync", BM_FullSync)->Arg(size)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_ReSync", BM_ReSync)->Arg(size)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_ListPageWithSearch", BM_ListPageWithSearch)->Arg(size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_SearchKeystroke", BM_SearchKeystroke)->Arg(size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ProductListStartup", BM_ProductListStartup)->Arg(size)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The application's order of ending (app_end.h), then the local back office the transport talked to.
  app_end::endWithoutWindow();
  g_office.reset();
  return 0;
}
