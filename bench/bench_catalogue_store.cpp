// The local catalogue on generated catalogues (1k, 10k, 50k and 100k items by default; `--sizes=1000,100000`
// chooses): list pages (a search text with and without the count of matches, a text too short for the search
// table, a group sorted by price), a look-up by UPC, a scanned code written otherwise (its GTIN-14 form), and
// writing a whole generation. Prints figures; asserts nothing.
#include "utils/local_storage/catalogue_store.h"
#include "core/json.h"
#include "utils/local_storage/record_store.h"
#include "bench/bench_sizes.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <random>

namespace {

const char *kWords[] = {"Gummy", "Flower", "Pre-Roll", "Vape", "Oil", "Capsule", "Sativa", "Indica", "Hybrid",
                        "Blue", "Dream", "Kush", "Haze", "Mint", "Berry", "Lemon", "Gold", "Night", "Sour", "Diesel"};
const char *kGroups[] = {"Flower", "Pre-Roll Flower", "Edibles", "Vapes", "Extracts", "Topicals", "Accessories"};

// An item map shaped like the stored item record: the indexed keys plus a spread of carried-through fields.
Json makeItem(int i, std::mt19937 &rng) {
  std::uniform_int_distribution<int> word(0, int(std::size(kWords)) - 1);
  std::uniform_int_distribution<int> group(0, int(std::size(kGroups)) - 1);
  std::uniform_int_distribution<int> stock(-2, 40);
  std::uniform_int_distribution<int> cents(99, 9999);
  Json j = Json::object();
  j["id"] = "ITEM-" + std::to_string(i);
  j["name"] = std::string(kWords[word(rng)]) + " " + kWords[word(rng)] + " " + std::to_string(i);
  j["creation"] = "2024-05-01T10:00:00.000";
  j["modified"] = "2024-05-02T10:00:00.000";
  j["stockEntries"] = Json::array({Json{{"batch_no", "B-" + std::to_string(i)}, {"stock_value", 5}}});
  j["actual_qty"] = stock(rng);
  j["item_code"] = "SKU-" + std::to_string(100000 + i);
  j["item_name"] = j["name"];
  j["item_group"] = kGroups[group(rng)];
  j["stock_uom"] = "Nos";
  j["deposit"] = 0.0;
  j["image"] = "/files/item-" + std::to_string(i) + ".png";
  j["description"] = "Generated item number " + std::to_string(i) + " for measuring the local catalogue.";
  for (int k = 0; k < 100; ++k) j["field_" + std::to_string(k)] = nullptr;
  j["upc"] = std::to_string(600000000000LL + i);
  j["equivalent_to"] = "1";
  j["net_weight"] = 3.5;
  j["thc_min"] = "18.5";
  j["supplier_sku"] = std::to_string(10000 + i % 90000);
  j["price_list_rate"] = cents(rng) / 100.0;
  j["additional_upc_list"] = Json::array({std::to_string(700000000000LL + i)});
  j["isOpenProduct"] = false;
  j["taxable"] = true;
  return j;
}

Json makeCatalogue(int n) {
  std::mt19937 rng(42);
  Json items = Json::array();
  for (int i = 0; i < n; ++i) items.push_back(makeItem(i, rng));
  return items;
}

void writeGeneration(const Json &items) {
  CatalogueStore::beginGeneration();
  Json page = Json::array();
  for (const Json &item : items) {
    page.push_back(item);
    if (page.size() == 200) {
      CatalogueStore::writeRows(page);
      page = Json::array();
    }
  }
  if (!page.empty()) CatalogueStore::writeRows(page);
  CatalogueStore::commitGeneration();
}

struct Fixture {
  QTemporaryDir dir;
  Json items;
};

// One database per catalogue size, filled once.
Fixture &fixtureFor(int n) {
  static std::map<int, std::unique_ptr<Fixture>> fixtures;
  auto &slot = fixtures[n];
  if (!slot) {
    slot = std::make_unique<Fixture>();
    slot->items = makeCatalogue(n);
    RecordStore::open(QDir(slot->dir.path()).filePath(QStringLiteral("bench.sqlite")));
    writeGeneration(slot->items);
  } else if (RecordStore::path() != QDir(slot->dir.path()).filePath(QStringLiteral("bench.sqlite"))) {
    RecordStore::open(QDir(slot->dir.path()).filePath(QStringLiteral("bench.sqlite")));
  }
  return *slot;
}

void BM_ListPageWithSearch(benchmark::State &state) {
  fixtureFor(int(state.range(0)));
  CatalogueQuery q;
  q.search = QStringLiteral("kush");
  q.group = QStringLiteral("flower");
  q.sort = CatalogueQuery::Sort::PriceAscending;
  q.limit = 12;
  int total = 0;
  for (auto _ : state) {
    CataloguePage page = CatalogueStore::page(q);
    total = page.total;
    benchmark::DoNotOptimize(page.items);
  }
  state.counters["matches"] = total;
}

// The product grid's page: no count of every match (it pages on with "load more").
void BM_ListPageNoCount(benchmark::State &state) {
  fixtureFor(int(state.range(0)));
  CatalogueQuery q;
  q.search = QStringLiteral("kush");
  q.group = QStringLiteral("flower");
  q.sort = CatalogueQuery::Sort::PriceAscending;
  q.limit = 12;
  q.countTotal = false;
  for (auto _ : state) {
    CataloguePage page = CatalogueStore::page(q);
    benchmark::DoNotOptimize(page.items);
  }
}

// The first keystrokes: texts too short for the search table (the rows are read).
void BM_ListPageShortSearch(benchmark::State &state) {
  fixtureFor(int(state.range(0)));
  CatalogueQuery q;
  q.search = QStringLiteral("ku");
  q.limit = 12;
  q.countTotal = false;
  for (auto _ : state) {
    CataloguePage page = CatalogueStore::page(q);
    benchmark::DoNotOptimize(page.items);
  }
}

// A group tab sorted by price, without a search text.
void BM_ListPageGroupByPrice(benchmark::State &state) {
  fixtureFor(int(state.range(0)));
  CatalogueQuery q;
  q.group = QStringLiteral("edibles");
  q.sort = CatalogueQuery::Sort::PriceDescending;
  q.limit = 12;
  q.countTotal = false;
  for (auto _ : state) {
    CataloguePage page = CatalogueStore::page(q);
    benchmark::DoNotOptimize(page.items);
  }
}

void BM_LookupByUpc(benchmark::State &state) {
  const int n = int(state.range(0));
  fixtureFor(n);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, n - 1);
  for (auto _ : state) {
    const int i = pick(rng);
    // Alternate between a main UPC and an additional one.
    const QString upc = QString::number((i % 2 ? 600000000000LL : 700000000000LL) + i);
    auto found = CatalogueStore::findFirstMatch(std::nullopt, upc, std::nullopt);
    benchmark::DoNotOptimize(found);
  }
}

void BM_GenerationWrite(benchmark::State &state) {
  Fixture &f = fixtureFor(int(state.range(0)));
  for (auto _ : state) writeGeneration(f.items);
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// A scanned code that no exact look-up finds: its GTIN-14 form (the EAN-13 of a stored UPC-A).
void BM_LookupByCodeForm(benchmark::State &state) {
  const int n = int(state.range(0));
  fixtureFor(n);
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> pick(0, n - 1);
  for (auto _ : state) {
    auto found = CatalogueStore::findByCodeForms(QStringLiteral("0") + QString::number(600000000000LL + pick(rng)));
    benchmark::DoNotOptimize(found);
  }
}

} // namespace

int main(int argc, char **argv) {
  const QList<int> sizes = bench::takeSizes(argc, argv);
  for (int size : sizes) {
    benchmark::RegisterBenchmark("BM_ListPageWithSearch", BM_ListPageWithSearch)->Arg(size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ListPageNoCount", BM_ListPageNoCount)->Arg(size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ListPageShortSearch", BM_ListPageShortSearch)->Arg(size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ListPageGroupByPrice", BM_ListPageGroupByPrice)->Arg(size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_LookupByUpc", BM_LookupByUpc)->Arg(size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_LookupByCodeForm", BM_LookupByCodeForm)->Arg(size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_GenerationWrite", BM_GenerationWrite)->Arg(size)->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
