/*
 * Builds a seeded, repeatable item catalogue for the local back office and the stock figures
 * derived from it. The constructor makes every random draw up front, one Rng pass over items
 * 1..count, and keeps only the compact ItemDraws per item. build() turns one item's draws into a
 * full JSON item through buildItem, then shapeAsStoreData when the plan asks for store-shaped
 * data. items() builds and caches the whole list, while find() builds single items by code and
 * caches them separately until then. inWarehouse and stockRows derive other warehouses' stock from
 * the generated figure through stockIn.
 */
#include "catalogue.h"

#include <QString>
#include <array>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace fbo {
namespace {

// A small deterministic generator (std distributions differ between libraries; this does not).
struct Rng {
  std::mt19937 engine;
  explicit Rng(quint32 seed) : engine(seed) {}
  // Maps a raw engine value onto [lo, hi] inclusive by modulo; for example range(1, 100) is 1 plus
  // a value from 0 to 99. Each call consumes exactly one engine value, which keeps the draw
  // sequence fixed.
  int range(int lo, int hi) { return lo + int(engine() % quint32(hi - lo + 1)); }
  // True when a draw from 1..100 is at most `percent`, so chance(20) holds for 20 of the 100
  // possible draws.
  bool chance(int percent) { return range(1, 100) <= percent; }
  template <class T, size_t N> const T &pick(const T (&arr)[N]) { return arr[engine() % N]; }
};

const char *kBrands[] = {"Northern Leaf", "Prairie Grown", "Coastline", "Maple Ridge", "Boreal Labs",
                         "Granite Farms", "Lakeshore",    "Aurora Fields", "Cedar & Co", "High Tide"};
const char *kStrains[] = {"Blue Dream", "Pink Kush", "Sour Diesel", "Northern Lights", "Gelato",
                          "Jack Herer", "Wedding Cake", "Durban Poison", "GSC", "White Widow",
                          "Lemon Haze", "Purple Punch", "Ice Cream Cake", "Tangie", "MAC 1"};
const char *kTypes[] = {"Indica", "Sativa", "Hybrid", "Indica Dominant", "Sativa Dominant"};
const char *kTerpenes[] = {"Myrcene", "Limonene", "Caryophyllene", "Pinene", "Linalool", "Terpinolene"};

struct Format {
  const char *suffix;
  double grams;
  double equivalent;
  const char *uom;
  double priceLow;
  double priceHigh;
};

// Matches on the lower-cased group name in this order, so the first matching word wins. "pre"
// catches pre-roll groups and anything else containing those letters. Only the flower, pre-roll
// and vape branches consume a random draw.
Format formatFor(const QString &group, Rng &rng) {
  const QString g = group.toLower();
  if (g.contains("flower")) {
    static const Format f[] = {{"3.5g", 3.5, 3.5, "Each", 24, 49}, {"7g", 7, 7, "Each", 45, 79},
                               {"15g", 15, 15, "Each", 80, 120}, {"28g", 28, 28, "Each", 120, 229}};
    return f[rng.range(0, 3)];
  }
  if (g.contains("pre")) {
    static const Format f[] = {{"1x1g Pre-Roll", 1, 1, "Each", 8, 14}, {"3x0.5g Pre-Rolls", 1.5, 1.5, "Each", 12, 22},
                               {"10x0.35g Pre-Rolls", 3.5, 3.5, "Each", 25, 39}};
    return f[rng.range(0, 2)];
  }
  if (g.contains("vape")) {
    static const Format f[] = {{"0.5g Cartridge", 0.5, 2, "Each", 30, 45}, {"1g Cartridge", 1, 4, "Each", 50, 69}};
    return f[rng.range(0, 1)];
  }
  if (g.contains("edible")) return {"10mg Chocolate", 0.1, 1.5, "Each", 6, 14};
  if (g.contains("beverage")) return {"355ml Can", 0.355, 5.25, "Each", 5, 9};
  if (g.contains("concentrate")) return {"1g Shatter", 1, 4, "Each", 35, 65};
  if (g.contains("oil")) return {"30ml Oil", 30, 2, "Each", 35, 75};
  if (g.contains("capsule")) return {"30x10mg Capsules", 3, 3, "Each", 30, 55};
  if (g.contains("topical")) return {"50ml Balm", 50, 0, "Each", 25, 45};
  // The fallback has zero grams and zero equivalent, which is exactly what isAccessory tests.
  // Topicals keep 50 grams and are therefore not accessories.
  return {"Accessory", 0, 0, "Nos", 5, 40};
}

// Appends the UPC-A check digit to eleven digits, giving a twelve-digit code.
QByteArray upcFor(const QByteArray &eleven) { return eleven + char('0' + upcCheckDigit(eleven)); }

// Every month has 28 days and a year has 336, so each produced date is valid. For example,
// dayOffset 30 gives month 2, day 3 of the base year, and seconds 3725 give 01:02:05.
std::string iso(int dayOffset, int seconds) {
  // 2024-01-01 plus offsets; fixed dates keep the catalogue the same between runs.
  static const int base = 0;
  const int day = base + dayOffset;
  const int month = 1 + (day / 28) % 12;
  const int dom = 1 + day % 28;
  const int year = 2024 + day / 336;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.000", year, month, dom, (seconds / 3600) % 24,
                (seconds / 60) % 60, seconds % 60);
  return buf;
}

// Rounds to cents, so 24.999 becomes 25.0.
double money(double v) { return std::round(v * 100.0) / 100.0; }

// The number of members reserved up front for one item's object.
constexpr size_t kItemKeys = 164; // the keys of one generated item

} // namespace

// Digits at even indices (positions 1, 3, 5...) are weighted by 3. For "03600029145", those digits
// sum to 14 and the others to 16; 14*3+16 = 58, giving check digit (10-8)%10 = 2.
int upcCheckDigit(const QByteArray &eleven) {
  int odd = 0, even = 0;
  for (int i = 0; i < eleven.size(); ++i) (i % 2 == 0 ? odd : even) += eleven[i] - '0';
  return (10 - (odd * 3 + even) % 10) % 10;
}

namespace {

bool isAccessory(const Format &fmt) { return fmt.grams == 0 && fmt.equivalent == 0; }

void drawDigits(Rng &rng, std::array<char, 10> &out) {
  for (char &c : out) c = char('0' + rng.range(0, 9));
}

QByteArray digitsText(const std::array<char, 10> &d) { return QByteArray(d.data(), int(d.size())); }

// What the generator draws for one item, in the order it draws them. A catalogue's draws are made at start (a
// few dozen engine calls per item); an item is built from its draws when it is asked for.
struct ItemDraws {
  const char *brand = "";
  const char *strain = "";
  Format fmt{};
  int priceStep = 0;
  int stock = 0;
  int thcTenths = 0;
  int cbdTenths = 0;
  std::array<char, 10> additional[2]{};
  std::array<char, 10> variantUpc[2]{};
  int variantQty[2]{};
  const char *shortType = "";
  const char *strainType = "";
  const char *terpene = "";
};

// The order and conditions of these draws fix the engine sequence for every later item. Adding,
// removing or reordering a draw changes all items after it. The conditions on i here must match
// the ones buildItem uses to read the draws.
ItemDraws drawItem(int i, Rng &rng, const std::string &group) {
  ItemDraws d;
  d.brand = rng.pick(kBrands);
  d.strain = rng.pick(kStrains);
  d.fmt = formatFor(QString::fromStdString(group), rng);
  const bool accessory = isAccessory(d.fmt);
  d.priceStep = rng.range(0, int(d.fmt.priceHigh - d.fmt.priceLow));
  // Every eleventh item has no stock and consumes no draw.
  d.stock = i % 11 == 0 ? 0 : rng.range(1, 120);
  const bool cbdDominant = rng.chance(20);
  if (!accessory) {
    // THC and CBD are kept in tenths of a percent, so 150..260 means 15.0..26.0. Accessories draw
    // neither.
    d.thcTenths = cbdDominant ? rng.range(0, 20) : rng.range(150, 260);
    d.cbdTenths = cbdDominant ? rng.range(100, 180) : rng.range(0, 10);
  }
  // Items divisible by 10 are also divisible by 5, so they draw both sets of extra UPC digits.
  if (i % 5 == 0) drawDigits(rng, d.additional[0]);
  if (i % 10 == 0) drawDigits(rng, d.additional[1]);
  if (i % 7 == 0 && !accessory) {
    for (int v = 0; v < 2; ++v) {
      drawDigits(rng, d.variantUpc[v]);
      d.variantQty[v] = rng.range(0, 40);
    }
  }
  // The short type is drawn for every item, accessories included; strain type and terpene are
  // drawn only for non-accessories.
  d.shortType = rng.pick(kTypes);
  if (!accessory) {
    d.strainType = rng.pick(kTypes);
    d.terpene = rng.pick(kTerpenes);
  }
  return d;
}

// Item `i` (1-based) of group `group` from its draws.
Json buildItem(int i, quint32 seed, const std::string &group, const std::string &groupId, const ItemDraws &d) {
  const QString brand = d.brand;
  const QString strain = d.strain;
  const Format fmt = d.fmt;
  const bool accessory = isAccessory(fmt);
  const QString name = accessory ? QString("%1 %2 %3").arg(brand, "Grinder", QString::number(i))
                                 : QString("%1 %2 %3").arg(brand, strain, fmt.suffix);
  // `i` is 1-based here and codeOf takes a 0-based index, so item 1 gets the code ending in
  // 000001.
  const std::string code = Catalogue::codeOf(i - 1);
  const std::string id = QString("item-%1-%2").arg(seed).arg(i, 6, 10, QChar('0')).toStdString();
  // Builds the eleven digits as "6", the last digit of the seed, and the nine digits of
  // 100000000+i. For seed 42 and item 7 that is "62100000007", and the check digit makes it
  // "621000000076".
  const QByteArray upc = upcFor("6" + QByteArray::number(seed % 10) + QByteArray::number(100000000 + i));
  // Five-digit supplier SKUs so that embedded-price barcodes "2SSSSSPPPPPC" can name them.
  const std::string supplierSku = QString::number(10000 + i).toStdString();
  // The price is priceLow plus the drawn step, ending in .99; with low 24 and step 5 it is 29.99.
  const double price = money(std::floor(fmt.priceLow + d.priceStep) + 0.99);
  const bool batch = i % 4 == 0;
  // These items report null actual_qty, while balance_qty and total_projected_qty still carry the
  // drawn stock.
  const bool noStockValue = i % 53 == 0;   // unsellable: no stock figure at all
  const int stock = d.stock;
  const bool openPrice = i % 37 == 0;
  const double thcLow = d.thcTenths / 10.0;
  const double cbdLow = d.cbdTenths / 10.0;
  // Item 1 gets day offset 1 and 397 seconds, that is 00:06:37 on the second day.
  const std::string created = iso(i % 300, (i * 397) % 86400);

  Json stockEntries = Json::array();
  if (batch) {
    int left = stock;
    for (int b = 1; b <= 2; ++b) {
      // Splits the stock between two batches; the second takes the odd unit, so 7 becomes 3 and 4.
      const int qty = b == 1 ? left / 2 : left - left / 2;
      stockEntries.push_back({{"batch_no", QString("B%1-%2").arg(i, 5, 10, QChar('0')).arg(b).toStdString()},
                              {"stock_value", qty},
                              {"description", QString("Packaged %1").arg(QString::fromStdString(iso(b * 20, 0)).left(10)).toStdString()}});
    }
  }
  Json additional = Json::array();
  // Each extra code is a prefix digit plus ten drawn digits, eleven in all, then completed with a
  // check digit.
  if (i % 5 == 0) additional.push_back(upcFor("7" + digitsText(d.additional[0])).toStdString());
  if (i % 10 == 0) additional.push_back(upcFor("8" + digitsText(d.additional[1])).toStdString());
  Json variants = Json::array();
  Json variantUnits = Json::array();
  // Same condition as in drawItem, so variantUpc and variantQty hold drawn values here.
  if (i % 7 == 0 && !accessory) {
    for (int v = 1; v <= 2; ++v) {
      const std::string vcode = code + "-V" + std::to_string(v);
      variants.push_back({{"item_code", vcode},
                          {"item_name", QString(name + (v == 1 ? " (Small)" : " (Large)")).toStdString()},
                          {"upc", upcFor("5" + digitsText(d.variantUpc[v - 1])).toStdString()},
                          {"price_list_rate", money(price * (v == 1 ? 1.0 : 1.8))},
                          {"actual_qty", d.variantQty[v - 1]}});
      variantUnits.push_back({{"unit", v == 1 ? "Small" : "Large"}, {"conversion_factor", v == 1 ? 1 : 2}});
    }
  }

  // Every key of an item is new: each is appended as it comes. (Assigning through it["key"] walks the
  // ordered object's members to find the key first, which made building one item of 160 keys quadratic and
  // a catalogue of 100k items take many seconds.)
  Json it = Json::object();
  // Gets the ordered object's underlying member container so keys can be appended directly.
  Json::object_t &members = it.get_ref<Json::object_t &>();
  members.reserve(kItemKeys);
  // Appends without checking for an existing key, so each key must be put only once or the item
  // would carry it twice.
  auto put = [&members](const char *key, Json value) { members.Container::emplace_back(key, std::move(value)); };
  auto text = [](const QString &v) { return Json(v.toStdString()); };
  put("id", id);
  put("name", text(name));
  put("creation", created);
  put("modified", created);
  put("modified_by", "catalogue@veltora.example");
  put("owner", "catalogue@veltora.example");
  put("stockEntries", stockEntries);
  put("docstatus", 0);
  put("actual_qty", noStockValue ? Json(nullptr) : Json(stock));
  put("parent", nullptr);
  put("parentfield", nullptr);
  put("parenttype", nullptr);
  put("idx", 0);
  put("naming_series", "ITM-.######");
  put("item_code", code);
  put("variant_of", nullptr);
  put("item_name", text(name));
  put("item_group", group);
  put("is_item_from_hub", 0);
  put("stock_uom", fmt.uom);
  put("disabled", 0);
  put("deposit", QString::fromStdString(group).contains("Beverage", Qt::CaseInsensitive) ? 0.1 : 0.0);
  put("allow_alternative_item", 0);
  put("is_stock_item", 1);
  put("include_item_in_manufacturing", 0);
  put("opening_stock", 0);
  put("valuation_rate", money(price * 0.55));
  put("standard_rate", price);
  put("is_fixed_asset", 0);
  put("auto_create_assets", 0);
  put("asset_category", nullptr);
  put("asset_naming_series", nullptr);
  put("over_delivery_receipt_allowance", 0);
  put("over_billing_allowance", 0);
  const std::string image = QString("files/items/%1.png").arg(QString::fromStdString(code)).toStdString();
  put("image", image);
  put("brand", text(brand));
  put("description", text(QString("%1 by %2.").arg(name, brand)));
  put("shelf_life_in_days", accessory ? 0 : 365);
  put("end_of_life", "2099-12-31");
  put("default_material_request_type", "Purchase");
  put("valuation_method", "FIFO");
  put("warranty_period", nullptr);
  put("weight_per_unit", fmt.grams);
  put("weight_uom", "Gram");
  put("has_batch_no", batch ? 1 : 0);
  put("create_new_batch", 0);
  put("batch_number_series", nullptr);
  put("has_expiry_date", 0);
  put("retain_sample", 0);
  put("sample_quantity", 0);
  put("has_serial_no", 0);
  put("serial_no_series", nullptr);
  put("has_variants", variants.empty() ? 0 : 1);
  put("variant_based_on", "Item Attribute");
  put("is_purchase_item", 1);
  put("purchase_uom", nullptr);
  put("min_order_qty", 0);
  put("safety_stock", 0);
  put("lead_time_days", 0);
  put("last_purchase_rate", money(price * 0.5));
  put("is_customer_provided_item", 0);
  put("customer", nullptr);
  put("delivered_by_supplier", 0);
  put("country_of_origin", "Canada");
  put("customs_tariff_number", nullptr);
  put("sales_uom", nullptr);
  put("is_sales_item", 1);
  put("grant_commission", 1);
  put("max_discount", 0);
  put("deferred_revenue_account", nullptr);
  put("enable_deferred_revenue", 0);
  put("no_of_months", 0);
  put("deferred_expense_account", nullptr);
  put("enable_deferred_expense", 0);
  put("no_of_months_exp", 0);
  put("quality_inspection_template", nullptr);
  put("inspection_required_before_purchase", 0);
  put("inspection_required_before_delivery", 0);
  put("default_bom", nullptr);
  put("is_sub_contracted_item", 0);
  put("customer_code", "");
  put("default_item_manufacturer", nullptr);
  put("default_manufacturer_part_no", nullptr);
  put("publish_in_hub", 0);
  put("hub_category_to_publish", nullptr);
  put("hub_warehouse", nullptr);
  put("synced_with_hub", 0);
  put("published_in_website", 0);
  put("total_projected_qty", stock);
  put("_user_tags", nullptr);
  put("_comments", nullptr);
  put("_assign", nullptr);
  put("_liked_by", nullptr);
  put("hub_sync_id", nullptr);
  put("short_description", text(QString("%1 %2").arg(QString(d.shortType), fmt.suffix)));
  put("model_name", nullptr);
  put("release_date", nullptr);
  put("manufacturer", text(brand));
  put("hero_shot_uri", image);
  put("curated", "No");
  put("color_definition", nullptr);
  put("has_color_swatch", "No");
  put("asset", nullptr);
  put("vendor_sku", "V" + supplierSku);
  put("manufacturer_sku", "M" + supplierSku);
  put("upc", upc.toStdString());
  put("online_menu_name", text(name));
  put("online_menu_brand", text(brand));
  put("online_menu_category", group);
  put("retail_marijuana_product_type__canada", accessory ? "Accessory" : group);
  put("volume", accessory ? Json(nullptr) : Json(QString::number(fmt.grams) .toStdString() + " g"));
  put("equivalent_to", QString::number(fmt.equivalent).toStdString());
  put("strain", d.strainType);
  put("health_canada_reporting_category", accessory ? "" : group);
  put("net_weight", fmt.grams);
  put("brand1", text(brand));
  put("brrand", nullptr);
  put("terpenes", d.terpene);
  // THC/CBD arrive sometimes as numbers and sometimes as text, as the back office sends them.
  if (i % 2 == 0) {
    put("thc_min", QString::number(thcLow).toStdString());
    put("thc_max", QString::number(thcLow + 2).toStdString());
    put("cbd_min", QString::number(cbdLow).toStdString());
    put("cbd_max", QString::number(cbdLow + 1).toStdString());
  } else {
    put("thc_min", QString::number(thcLow).toStdString());
    put("thc_max", QString::number(thcLow + 1.5).toStdString());
    put("cbd_min", QString::number(cbdLow).toStdString());
    put("cbd_max", QString::number(cbdLow + 0.5).toStdString());
  }
  put("numegrated_gift_card", nullptr);
  put("sale_price", nullptr);
  put("has_tiered_pricing", "No");
  put("has_group_pricing", "No");
  put("has_shelf_pricing", "No");
  put("group_id", groupId);
  put("catalog_sku", QString("CAT-%1").arg(i, 6, 10, QChar('0')).toStdString());
  put("supplier_sku", supplierSku);
  put("rms_id", nullptr);
  put("product_status", "Active");
  put("date_added_utc", created);
  put("date_updated_utc", created);
  put("batch_tracking", batch ? "true" : "false");
  put("non_stock", "false");
  put("price_list_rate", price);
  put("asset_type", nullptr);
  put("vendor", text(brand));
  put("thc_minimum", thcLow);
  put("asset_", nullptr);
  // The case and each GTINs are the twelve-digit UPC with a leading "1" or "0", giving thirteen
  // digits.
  put("casegtin", "1" + upc.toStdString());
  put("packagedondate", nullptr);
  put("gtinbarcode", "0" + upc.toStdString());
  put("eachgtin", "0" + upc.toStdString());
  put("_eachgtin", nullptr);
  put("machine_type", nullptr);
  put("kop", nullptr);
  put("gst_hsn_code", nullptr);
  put("balance_qty", stock);
  put("is_nil_exempt", 0);
  put("is_non_gst", 0);
  put("tch", nullptr);
  put("chc", nullptr);
  put("taperene", nullptr);
  put("weight", nullptr);
  put("type", nullptr);
  put("variant_units", variantUnits);
  put("variants", variants);
  put("additional_upc_list", additional);
  put("isOpenProduct", openPrice);
  // Non-accessories are always taxable; an accessory is taxable unless its number is divisible by
  // 3.
  put("taxable", !accessory || i % 3 != 0);
  put("approverUserRoleId", nullptr);
  put("payment_transaction_id", nullptr);
  return it;
}

// An item the way a small store's own data reads: names in the "Brand - Product" form the cards show after the
// first "-", a batch entry when it has a stock figure (a tap adds it), and each variant's weight in grams.
void shapeAsStoreData(Json &it) {
  const std::string brand = it.value("brand", std::string());
  // Rewrites only a string that starts with the brand followed by a space, so "Brand Strain 7g"
  // becomes "Brand - Strain 7g". Any other value, or an empty brand, passes through unchanged.
  const auto branded = [&brand](const Json &name) -> Json {
    if (!name.is_string() || brand.empty()) return name;
    const std::string n = name.get<std::string>();
    if (n.rfind(brand + " ", 0) != 0) return name;
    return brand + " - " + n.substr(brand.size() + 1);
  };
  for (const char *key : {"name", "item_name", "online_menu_name"}) it[key] = branded(it.value(key, Json()));
  // Falls back to 0 grams when the weight is not a number.
  const double grams = it.value("weight_per_unit", Json(0.0)).is_number() ? it["weight_per_unit"].get<double>() : 0.0;
  Json &variants = it["variants"];
  if (variants.is_array()) {
    int n = 0;
    for (Json &v : variants) {
      ++n;
      v["item_name"] = branded(v.value("item_name", Json()));
      // Variant n gets n times the item's weight, so Small is one weight and Large is two.
      v["equivalent_to"] = QString::number(grams * n).toStdString();
    }
  }
  const Json qty = it.value("actual_qty", Json());
  Json &entries = it["stockEntries"];
  // Adds a batch only for items that have a numeric quantity and no batches yet. Items with null
  // stock keep an empty list.
  if (qty.is_number() && entries.is_array() && entries.empty()) {
    const std::string code = it.value("item_code", std::string());
    entries.push_back({{"batch_no", "B-" + code}, {"stock_value", qty}, {"description", "Packaged 2024-01-20"}});
  }
}

} // namespace

struct Catalogue::Plan {
  quint32 seed = 0;
  bool storeData = false;
  // One entry per item in item order; index k holds the draws of item k+1.
  std::vector<ItemDraws> draws;          // per item, in order
  std::vector<std::string> groupNames;   // the groups items take in turn
  std::vector<std::string> groupIds;
};

Catalogue::Catalogue() = default;
Catalogue::~Catalogue() = default;
Catalogue::Catalogue(Catalogue &&) noexcept = default;
Catalogue &Catalogue::operator=(Catalogue &&) noexcept = default;

Catalogue::Catalogue(int count, quint32 seed, const Json &groups, bool storeData) : m_plan(std::make_unique<Plan>()) {
  m_plan->seed = seed;
  m_plan->storeData = storeData;
  if (groups.is_array()) {
    for (const Json &g : groups) {
      m_plan->groupNames.push_back(g.value("name", std::string("General")));
      m_plan->groupIds.push_back(g.value("id", std::string()));
    }
  }
  // Missing, non-array or empty groups leave a single "General" group with an empty id.
  if (m_plan->groupNames.empty()) {
    m_plan->groupNames.push_back("General");
    m_plan->groupIds.push_back("");
  }
  Rng rng(seed);
  m_plan->draws.reserve(size_t(std::max(0, count)));
  // One Rng runs over the items in order, so a larger count with the same seed leaves the earlier
  // items' draws unchanged. Item i takes group (i-1) modulo the number of groups.
  for (int i = 1; i <= count; ++i) m_plan->draws.push_back(drawItem(i, rng, m_plan->groupNames[size_t(i - 1) % m_plan->groupNames.size()]));
}

int Catalogue::size() const { return m_plan ? int(m_plan->draws.size()) : 0; }

// `index` must lie in [0, size()). The group is picked by the same modulo rule the constructor
// used, so build and draws agree.
Json Catalogue::build(int index) const {
  const size_t g = size_t(index) % m_plan->groupNames.size();
  Json item = buildItem(index + 1, m_plan->seed, m_plan->groupNames[g], m_plan->groupIds[g], m_plan->draws[size_t(index)]);
  if (m_plan->storeData) shapeAsStoreData(item);
  return item;
}

// Fills the cache through the const overload, then returns it writable; edits made here are what
// item() and find() return afterwards.
Json &Catalogue::items() {
  std::as_const(*this).items();
  return *m_items;
}

const Json &Catalogue::items() const {
  if (!m_items) {
    Json all = Json::array();
    // Reserves room for every item before building them one by one.
    all.get_ref<Json::array_t &>().reserve(size_t(size()));
    for (int i = 0; i < size(); ++i) all.push_back(build(i));
    m_items = std::move(all);
  }
  return *m_items;
}

// Zero-pads to at least six digits: index 0 gives "ITM-000001", and index 1234567 gives
// "ITM-1234568".
std::string Catalogue::codeOf(int index) {
  char code[24];
  std::snprintf(code, sizeof code, "ITM-%06d", index + 1);
  return code;
}

int Catalogue::indexOfCode(const QString &code) const {
  // "ITM-" and the item's number from 1, at least six digits: read back, then written again to be sure it is
  // this very form (no sign, no other padding).
  if (!code.startsWith(QLatin1String("ITM-")) || code.size() < 10 || code.size() > 14) return -1;
  bool ok = false;
  const int number = QStringView(code).mid(4).toInt(&ok);
  if (!ok || number < 1 || number > size()) return -1;
  // The round trip rejects forms toInt accepts but codeOf never writes, such as "ITM-0000042" with
  // an extra zero. "ITM-000042" passes and yields index 41.
  if (codeOf(number - 1) != code.toStdString()) return -1;
  return number - 1;
}

const Json *Catalogue::find(const QString &code) const {
  const int index = indexOfCode(code);
  if (index < 0) return nullptr;
  // Once the full list exists, the pointer refers into it, so later edits to the list are visible.
  if (built()) return &(*m_items)[size_t(index)];
  auto it = m_alone.find(index);
  // Built alone and cached; unordered_map keeps element addresses across later inserts, so earlier
  // returned pointers stay valid. These lone copies are not consulted once the list is built.
  if (it == m_alone.end()) it = m_alone.emplace(index, build(index)).first;
  return &it->second;
}

// Copies the item and adds product_* aliases of existing keys. notes defaults to "" and
// stockEntries is forced to an array when absent or of another type.
Json itemDetail(const Json &item) {
  Json d = item;
  d["product_image"] = item.value("image", Json());
  d["product_code"] = item.value("item_code", Json());
  d["product_name"] = item.value("item_name", Json());
  d["uom"] = item.value("stock_uom", Json());
  d["notes"] = item.contains("notes") ? item["notes"] : Json("");
  d["product_price"] = item.value("price_list_rate", Json());
  d["product_qty"] = item.value("actual_qty", Json());
  d["item_linking"] = nullptr;
  if (!d["stockEntries"].is_array()) d["stockEntries"] = Json::array();
  return d;
}

int stockIn(int generated, int warehouseIndex) {
  // Warehouse 0 and non-positive quantities pass through unchanged, so an item with no stock has
  // none anywhere.
  if (warehouseIndex <= 0 || generated <= 0) return generated;
  // A store of its own: another quantity, still none where the first store has none.
  return 1 + (generated * (warehouseIndex + 1) + 7 * warehouseIndex) % 57;
}

Json inWarehouse(const Json &item, int warehouseIndex) {
  if (warehouseIndex <= 0) return item;
  Json it = item;
  const auto restock = [warehouseIndex](Json &holder, const char *key) {
    auto found = holder.find(key);
    // Non-numeric or missing values, such as the null stock of unsellable items, are left alone.
    // Numbers are truncated to int before being recomputed.
    if (found == holder.end() || !found->is_number()) return;
    *found = stockIn(int(found->get<double>()), warehouseIndex);
  };
  // Captured before restocking, so batch shares can be scaled from the old total.
  const Json before = it.value("actual_qty", Json());
  restock(it, "actual_qty");
  restock(it, "balance_qty");
  restock(it, "total_projected_qty");
  // The batches share the store's quantity as they shared the first store's: the first takes its part, the last
  // the rest.
  auto entriesAt = it.find("stockEntries");
  const auto qtyAt = it.find("actual_qty");
  if (entriesAt != it.end() && entriesAt->is_array() && !entriesAt->empty() && qtyAt != it.end() && qtyAt->is_number()) {
    Json &entries = *entriesAt;
    const int total = qtyAt->get<int>();
    int whole = 0;
    for (const Json &e : entries) whole += e.value("stock_value", Json(0)).is_number() ? int(e["stock_value"].get<double>()) : 0;
    // Falls back to the sum of the batches when the old quantity was not a number.
    const int oldTotal = before.is_number() ? int(before.get<double>()) : whole;
    int left = total;
    for (size_t i = 0; i < entries.size(); ++i) {
      Json &e = entries[i];
      if (!e.is_object()) continue;
      const int was = e.value("stock_value", Json(0)).is_number() ? int(e["stock_value"].get<double>()) : 0;
      // Each batch keeps its old proportion, rounded down, and the last takes what is left, so the
      // batches sum to the new total. For example, 3 and 4 out of 7 with a new total of 28 become
      // 12 and 16.
      const int share = i + 1 == entries.size() ? left : (oldTotal > 0 ? was * total / oldTotal : 0);
      e["stock_value"] = share;
      left -= share;
    }
  }
  if (auto variants = it.find("variants"); variants != it.end() && variants->is_array())
    for (Json &v : *variants)
      if (v.is_object()) restock(v, "actual_qty");
  return it;
}

Json stockRows(const Json &item, const Json &warehouses) {
  Json rows = Json::array();
  const Json qty = item.value("actual_qty", Json());
  int n = 0;
  for (const auto &w : warehouses) {
    // Warehouse n gets stockIn of the item's quantity, and a non-numeric quantity reads as 0. The
    // order of `warehouses` decides which one counts as the first.
    const int stock = qty.is_number() ? stockIn(qty.get<int>(), n) : 0;
    // On-order and transfer-in figures are fixed values: 12 on order only in the first warehouse,
    // 4 in transit only to the second.
    rows.push_back({{"warehouse", w.value("name", std::string())},
                    {"stock", stock},
                    {"onOrder", n == 0 ? 12 : 0},
                    {"transferIn", n == 1 ? 4 : 0},
                    {"transferOut", 0}});
    ++n;
  }
  return rows;
}


} // namespace fbo
