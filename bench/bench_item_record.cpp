// Item record throughput: reading and writing generated catalogues (1k, 10k, 50k items).
// Prints figures only.
#include "app/model/items_model/main_item_records.h"
#include "core/json.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// A catalogue row with every kind of value the back office sends.
Json makeItem(int i, std::mt19937 &rng) {
  // Prices are drawn from the fixed-seed generator passed in, so the same row index gets the same
  // price for a given catalogue size.
  std::uniform_real_distribution<double> price(1.0, 250.0);
  // Starting from the empty record's own output gives each row the record's full key set; the
  // assignments below only replace values, so any key not set here keeps the record's default.
  Json item = main_item_records::toJson(MainItemData()); // all 164 keys, in order
  const std::string n = std::to_string(i);
  item["id"] = "ITM-" + n;
  item["name"] = "Generated product " + n;
  item["creation"] = "2024-05-01 10:00:00";
  // The two timestamps are spelled differently (space versus `T`, and a trailing `Z`), so decoding
  // meets more than one date form.
  item["modified"] = "2024-05-02T08:30:15.250Z";
  item["stockEntries"] = Json::array({{{"batch_no", "B-" + n}, {"stock_value", i % 17}}});
  item["docstatus"] = 1;
  item["actual_qty"] = i % 23;
  item["item_code"] = "CODE-" + n;
  item["item_name"] = "Generated product " + n;
  // Rows whose index is a multiple of three (0, 3, 6, …) get "Pre-Roll Flower"; all others get
  // "Flower".
  item["item_group"] = i % 3 ? "Flower" : "Pre-Roll Flower";
  item["stock_uom"] = "Nos";
  // Odd rows carry the deposit as text and even rows as a number, so both decoding paths run in
  // every catalogue.
  item["deposit"] = i % 2 ? Json("0.10") : Json(0.1);
  item["standard_rate"] = 20.0;
  item["image"] = "/files/p" + n + ".png";
  item["description"] = "A generated catalogue row used for measuring";
  item["end_of_life"] = "2099-12-31";
  item["upc"] = std::to_string(100000000000LL + i);
  item["equivalent_to"] = "1.5";
  // Weights and THC limits also mix text and numbers ("3.5", 18.5, "22"), as the back office may
  // send either.
  item["net_weight"] = "3.5";
  item["thc_min"] = 18.5;
  item["thc_max"] = "22";
  item["supplier_sku"] = std::to_string(10000 + i);
  item["catalog_sku"] = "CAT-" + n;
  // Every fifth row (index 0, 5, 10, …) has "true" as text; the rest have "false".
  item["batch_tracking"] = i % 5 ? "false" : "true";
  // The price is rounded to cents, e.g. 37.4567 → round(3745.67) = 3746 → 37.46.
  item["price_list_rate"] = std::round(price(rng) * 100) / 100;
  item["variants"] = Json::array();
  item["variant_units"] = Json::array();
  item["additional_upc_list"] = Json::array({std::to_string(900000000000LL + i)});
  item["isOpenProduct"] = false;
  item["taxable"] = true;
  return item;
}

// Each size is generated once and kept in a static map, so every benchmark of that size reads
// identical rows. The returned reference stays valid because a std::map node never moves when
// other sizes are added later.
const Json &catalogue(int count) {
  static std::map<int, Json> cache;
  auto it = cache.find(count);
  if (it != cache.end()) return it->second;
  std::mt19937 rng(42);
  Json list = Json::array();
  for (int i = 0; i < count; ++i) list.push_back(makeItem(i, rng));
  return cache.emplace(count, std::move(list)).first->second;
}

// Only decoding is timed; `ok` counts the rows that decode, and passing it to DoNotOptimize keeps
// the loop from being dropped.
void BM_ItemFromJson(benchmark::State &state) {
  const Json &list = catalogue(int(state.range(0)));
  for (auto _ : state) {
    size_t ok = 0;
    for (const Json &obj : list) ok += main_item_records::tryFromJson(obj).has_value();
    benchmark::DoNotOptimize(ok);
  }
  // Items processed = iterations × rows, so the report shows rows per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The records are decoded once before the loop, so only encoding is timed.
void BM_ItemToJson(benchmark::State &state) {
  const Json &list = catalogue(int(state.range(0)));
  std::vector<MainItemData> items;
  items.reserve(list.size());
  for (const Json &obj : list) items.push_back(main_item_records::fromJson(obj));
  for (auto _ : state) {
    size_t keys = 0;
    for (const MainItemData &item : items) keys += main_item_records::toJson(item).size();
    benchmark::DoNotOptimize(keys);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// What a cart line reads of its scanned item, each time the cart is written: a few keys, not the whole record.
void BM_ItemCartLineKeys(benchmark::State &state) {
  const Json &list = catalogue(int(state.range(0)));
  std::vector<MainItemData> items;
  items.reserve(list.size());
  for (const Json &obj : list) items.push_back(main_item_records::fromJson(obj));
  for (auto _ : state) {
    size_t keys = 0;
    for (const MainItemData &item : items)
      keys += main_item_records::toJson(item, {"description", "stock_uom", "name", "catalog_sku", "supplier_sku",
                                               "item_name", "item_code", "item_group", "actual_qty", "image",
                                               "deposit", "net_weight", "equivalent_to"})
                  .size();
    benchmark::DoNotOptimize(keys);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// From stored text to records and back to text: what a full catalogue load and write costs.
void BM_ItemTextRoundTrip(benchmark::State &state) {
  // The text is dumped once, outside the timed loop, from the cached catalogue of this size.
  std::string text = catalogue(int(state.range(0))).dump();
  for (auto _ : state) {
    const Json parsed = Json::parse(text);
    Json out = Json::array();
    // Each row goes through a full decode and re-encode between the parse and the dump.
    for (const Json &obj : parsed) out.push_back(main_item_records::toJson(main_item_records::fromJson(obj)));
    std::string dumped = out.dump();
    benchmark::DoNotOptimize(dumped.data());
  }
  // The byte rate uses the input text's size, not the size of the re-dumped output.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The JSON text layer alone (parse and dump), for comparison with the record's share above.
void BM_ItemTextParseDumpOnly(benchmark::State &state) {
  std::string text = catalogue(int(state.range(0))).dump();
  for (auto _ : state) {
    const Json parsed = Json::parse(text);
    std::string dumped = parsed.dump();
    benchmark::DoNotOptimize(dumped.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Index columns straight from stored maps (no full decode).
void BM_ItemIndexFields(benchmark::State &state) {
  const Json &list = catalogue(int(state.range(0)));
  for (auto _ : state) {
    size_t n = 0;
    // Summing the code lengths only gives the loop a result to keep.
    for (const Json &obj : list) n += size_t(main_item_records::indexFieldsOf(obj).itemCode.size());
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

// Every benchmark runs at 1,000, 10,000 and 50,000 rows and reports in milliseconds.
BENCHMARK(BM_ItemFromJson)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemToJson)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemCartLineKeys)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemTextRoundTrip)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemTextParseDumpOnly)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemIndexFields)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Supplies main(), which runs every registered benchmark.
BENCHMARK_MAIN();
