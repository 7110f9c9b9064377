#include "catalogue.h"

#include <QString>
#include <cmath>
#include <random>

namespace fbo {
namespace {

// A small deterministic generator (std distributions differ between libraries; this does not).
struct Rng {
  std::mt19937 engine;
  explicit Rng(quint32 seed) : engine(seed) {}
  int range(int lo, int hi) { return lo + int(engine() % quint32(hi - lo + 1)); }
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
  return {"Accessory", 0, 0, "Nos", 5, 40};
}

QByteArray digits(Rng &rng, int n) {
  QByteArray out;
  for (int i = 0; i < n; ++i) out += char('0' + rng.range(0, 9));
  return out;
}

QByteArray upcFor(const QByteArray &eleven) { return eleven + char('0' + upcCheckDigit(eleven)); }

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

double money(double v) { return std::round(v * 100.0) / 100.0; }

} // namespace

int upcCheckDigit(const QByteArray &eleven) {
  int odd = 0, even = 0;
  for (int i = 0; i < eleven.size(); ++i) (i % 2 == 0 ? odd : even) += eleven[i] - '0';
  return (10 - (odd * 3 + even) % 10) % 10;
}

Json generateCatalogue(int count, quint32 seed, const Json &groups) {
  Rng rng(seed);
  Json items = Json::array();
  const size_t groupCount = groups.is_array() && !groups.empty() ? groups.size() : 0;
  for (int i = 1; i <= count; ++i) {
    const std::string group =
        groupCount ? groups[size_t(i - 1) % groupCount].value("name", std::string("General")) : "General";
    const QString brand = rng.pick(kBrands);
    const QString strain = rng.pick(kStrains);
    const Format fmt = formatFor(QString::fromStdString(group), rng);
    const bool accessory = fmt.grams == 0 && fmt.equivalent == 0;
    const QString name = accessory ? QString("%1 %2 %3").arg(brand, "Grinder", QString::number(i))
                                   : QString("%1 %2 %3").arg(brand, strain, fmt.suffix);
    const std::string code = QString("ITM-%1").arg(i, 6, 10, QChar('0')).toStdString();
    const std::string id = QString("item-%1-%2").arg(seed).arg(i, 6, 10, QChar('0')).toStdString();
    const QByteArray upc = upcFor("6" + QByteArray::number(seed % 10) + QByteArray::number(100000000 + i));
    // Five-digit supplier SKUs so that embedded-price barcodes "2SSSSSPPPPPC" can name them.
    const std::string supplierSku = QString::number(10000 + i).toStdString();
    const double price = money(std::floor(fmt.priceLow + rng.range(0, int(fmt.priceHigh - fmt.priceLow))) + 0.99);
    const bool batch = i % 4 == 0;
    const bool noStockValue = i % 53 == 0;   // unsellable: no stock figure at all
    const int stock = i % 11 == 0 ? 0 : rng.range(1, 120);
    const bool openPrice = i % 37 == 0;
    const bool cbdDominant = rng.chance(20);
    const double thcLow = accessory ? 0 : (cbdDominant ? rng.range(0, 20) / 10.0 : rng.range(150, 260) / 10.0);
    const double cbdLow = accessory ? 0 : (cbdDominant ? rng.range(100, 180) / 10.0 : rng.range(0, 10) / 10.0);
    const std::string created = iso(i % 300, (i * 397) % 86400);

    Json stockEntries = Json::array();
    if (batch) {
      int left = stock;
      for (int b = 1; b <= 2; ++b) {
        const int qty = b == 1 ? left / 2 : left - left / 2;
        stockEntries.push_back({{"batch_no", QString("B%1-%2").arg(i, 5, 10, QChar('0')).arg(b).toStdString()},
                                {"stock_value", qty},
                                {"description", QString("Packaged %1").arg(QString::fromStdString(iso(b * 20, 0)).left(10)).toStdString()}});
      }
    }
    Json additional = Json::array();
    if (i % 5 == 0) additional.push_back(upcFor("7" + digits(rng, 10)).toStdString());
    if (i % 10 == 0) additional.push_back(upcFor("8" + digits(rng, 10)).toStdString());
    Json variants = Json::array();
    Json variantUnits = Json::array();
    if (i % 7 == 0 && !accessory) {
      for (int v = 1; v <= 2; ++v) {
        const std::string vcode = code + "-V" + std::to_string(v);
        variants.push_back({{"item_code", vcode},
                            {"item_name", QString(name + (v == 1 ? " (Small)" : " (Large)")).toStdString()},
                            {"upc", upcFor("5" + digits(rng, 10)).toStdString()},
                            {"price_list_rate", money(price * (v == 1 ? 1.0 : 1.8))},
                            {"actual_qty", rng.range(0, 40)}});
        variantUnits.push_back({{"unit", v == 1 ? "Small" : "Large"}, {"conversion_factor", v == 1 ? 1 : 2}});
      }
    }

    Json it = Json::object();
    auto text = [](const QString &v) { return Json(v.toStdString()); };
    it["id"] = id;
    it["name"] = text(name);
    it["creation"] = created;
    it["modified"] = created;
    it["modified_by"] = "catalogue@veltora.example";
    it["owner"] = "catalogue@veltora.example";
    it["stockEntries"] = stockEntries;
    it["docstatus"] = 0;
    it["actual_qty"] = noStockValue ? Json(nullptr) : Json(stock);
    it["parent"] = nullptr;
    it["parentfield"] = nullptr;
    it["parenttype"] = nullptr;
    it["idx"] = 0;
    it["naming_series"] = "ITM-.######";
    it["item_code"] = code;
    it["variant_of"] = nullptr;
    it["item_name"] = text(name);
    it["item_group"] = group;
    it["is_item_from_hub"] = 0;
    it["stock_uom"] = fmt.uom;
    it["disabled"] = 0;
    it["deposit"] = QString::fromStdString(group).contains("Beverage", Qt::CaseInsensitive) ? 0.1 : 0.0;
    it["allow_alternative_item"] = 0;
    it["is_stock_item"] = 1;
    it["include_item_in_manufacturing"] = 0;
    it["opening_stock"] = 0;
    it["valuation_rate"] = money(price * 0.55);
    it["standard_rate"] = price;
    it["is_fixed_asset"] = 0;
    it["auto_create_assets"] = 0;
    it["asset_category"] = nullptr;
    it["asset_naming_series"] = nullptr;
    it["over_delivery_receipt_allowance"] = 0;
    it["over_billing_allowance"] = 0;
    it["image"] = QString("files/items/%1.png").arg(QString::fromStdString(code)).toStdString();
    it["brand"] = text(brand);
    it["description"] = text(QString("%1 by %2.").arg(name, brand));
    it["shelf_life_in_days"] = accessory ? 0 : 365;
    it["end_of_life"] = "2099-12-31";
    it["default_material_request_type"] = "Purchase";
    it["valuation_method"] = "FIFO";
    it["warranty_period"] = nullptr;
    it["weight_per_unit"] = fmt.grams;
    it["weight_uom"] = "Gram";
    it["has_batch_no"] = batch ? 1 : 0;
    it["create_new_batch"] = 0;
    it["batch_number_series"] = nullptr;
    it["has_expiry_date"] = 0;
    it["retain_sample"] = 0;
    it["sample_quantity"] = 0;
    it["has_serial_no"] = 0;
    it["serial_no_series"] = nullptr;
    it["has_variants"] = variants.empty() ? 0 : 1;
    it["variant_based_on"] = "Item Attribute";
    it["is_purchase_item"] = 1;
    it["purchase_uom"] = nullptr;
    it["min_order_qty"] = 0;
    it["safety_stock"] = 0;
    it["lead_time_days"] = 0;
    it["last_purchase_rate"] = money(price * 0.5);
    it["is_customer_provided_item"] = 0;
    it["customer"] = nullptr;
    it["delivered_by_supplier"] = 0;
    it["country_of_origin"] = "Canada";
    it["customs_tariff_number"] = nullptr;
    it["sales_uom"] = nullptr;
    it["is_sales_item"] = 1;
    it["grant_commission"] = 1;
    it["max_discount"] = 0;
    it["deferred_revenue_account"] = nullptr;
    it["enable_deferred_revenue"] = 0;
    it["no_of_months"] = 0;
    it["deferred_expense_account"] = nullptr;
    it["enable_deferred_expense"] = 0;
    it["no_of_months_exp"] = 0;
    it["quality_inspection_template"] = nullptr;
    it["inspection_required_before_purchase"] = 0;
    it["inspection_required_before_delivery"] = 0;
    it["default_bom"] = nullptr;
    it["is_sub_contracted_item"] = 0;
    it["customer_code"] = "";
    it["default_item_manufacturer"] = nullptr;
    it["default_manufacturer_part_no"] = nullptr;
    it["publish_in_hub"] = 0;
    it["hub_category_to_publish"] = nullptr;
    it["hub_warehouse"] = nullptr;
    it["synced_with_hub"] = 0;
    it["published_in_website"] = 0;
    it["total_projected_qty"] = stock;
    it["_user_tags"] = nullptr;
    it["_comments"] = nullptr;
    it["_assign"] = nullptr;
    it["_liked_by"] = nullptr;
    it["hub_sync_id"] = nullptr;
    it["short_description"] = text(QString("%1 %2").arg(rng.pick(kTypes), fmt.suffix));
    it["model_name"] = nullptr;
    it["release_date"] = nullptr;
    it["manufacturer"] = text(brand);
    it["hero_shot_uri"] = it["image"];
    it["curated"] = "No";
    it["color_definition"] = nullptr;
    it["has_color_swatch"] = "No";
    it["asset"] = nullptr;
    it["vendor_sku"] = "V" + supplierSku;
    it["manufacturer_sku"] = "M" + supplierSku;
    it["upc"] = upc.toStdString();
    it["online_menu_name"] = text(name);
    it["online_menu_brand"] = text(brand);
    it["online_menu_category"] = group;
    it["retail_marijuana_product_type__canada"] = accessory ? "Accessory" : group;
    it["volume"] = accessory ? Json(nullptr) : Json(QString::number(fmt.grams) .toStdString() + " g");
    it["equivalent_to"] = QString::number(fmt.equivalent).toStdString();
    it["strain"] = accessory ? "" : rng.pick(kTypes);
    it["health_canada_reporting_category"] = accessory ? "" : group;
    it["net_weight"] = fmt.grams;
    it["brand1"] = text(brand);
    it["brrand"] = nullptr;
    it["terpenes"] = accessory ? "" : rng.pick(kTerpenes);
    // THC/CBD arrive sometimes as numbers and sometimes as text, as the back office sends them.
    if (i % 2 == 0) {
      it["thc_min"] = QString::number(thcLow).toStdString();
      it["thc_max"] = QString::number(thcLow + 2).toStdString();
      it["cbd_min"] = QString::number(cbdLow).toStdString();
      it["cbd_max"] = QString::number(cbdLow + 1).toStdString();
    } else {
      it["thc_min"] = QString::number(thcLow).toStdString();
      it["thc_max"] = QString::number(thcLow + 1.5).toStdString();
      it["cbd_min"] = QString::number(cbdLow).toStdString();
      it["cbd_max"] = QString::number(cbdLow + 0.5).toStdString();
    }
    it["numegrated_gift_card"] = nullptr;
    it["sale_price"] = nullptr;
    it["has_tiered_pricing"] = "No";
    it["has_group_pricing"] = "No";
    it["has_shelf_pricing"] = "No";
    it["group_id"] = groupCount ? groups[size_t(i - 1) % groupCount].value("id", std::string()) : "";
    it["catalog_sku"] = QString("CAT-%1").arg(i, 6, 10, QChar('0')).toStdString();
    it["supplier_sku"] = supplierSku;
    it["rms_id"] = nullptr;
    it["product_status"] = "Active";
    it["date_added_utc"] = created;
    it["date_updated_utc"] = created;
    it["batch_tracking"] = batch ? "true" : "false";
    it["non_stock"] = "false";
    it["price_list_rate"] = price;
    it["asset_type"] = nullptr;
    it["vendor"] = text(brand);
    it["thc_minimum"] = thcLow;
    it["asset_"] = nullptr;
    it["casegtin"] = "1" + upc.toStdString();
    it["packagedondate"] = nullptr;
    it["gtinbarcode"] = "0" + upc.toStdString();
    it["eachgtin"] = "0" + upc.toStdString();
    it["_eachgtin"] = nullptr;
    it["machine_type"] = nullptr;
    it["kop"] = nullptr;
    it["gst_hsn_code"] = nullptr;
    it["balance_qty"] = stock;
    it["is_nil_exempt"] = 0;
    it["is_non_gst"] = 0;
    it["tch"] = nullptr;
    it["chc"] = nullptr;
    it["taperene"] = nullptr;
    it["weight"] = nullptr;
    it["type"] = nullptr;
    it["variant_units"] = variantUnits;
    it["variants"] = variants;
    it["additional_upc_list"] = additional;
    it["isOpenProduct"] = openPrice;
    it["taxable"] = !accessory || i % 3 != 0;
    it["approverUserRoleId"] = nullptr;
    it["payment_transaction_id"] = nullptr;
    items.push_back(std::move(it));
  }
  return items;
}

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

Json stockRows(const Json &item, const Json &warehouses) {
  Json rows = Json::array();
  const Json qty = item.value("actual_qty", Json());
  int n = 0;
  for (const auto &w : warehouses) {
    const int stock = qty.is_number() ? (n == 0 ? qty.get<int>() : (qty.get<int>() * (n + 1)) % 57) : 0;
    rows.push_back({{"warehouse", w.value("name", std::string())},
                    {"stock", stock},
                    {"onOrder", n == 0 ? 12 : 0},
                    {"transferIn", n == 1 ? 4 : 0},
                    {"transferOut", 0}});
    ++n;
  }
  return rows;
}

void shapeAsStoreData(Json &catalogue) {
  for (Json &it : catalogue) {
    const std::string brand = it.value("brand", std::string());
    const auto branded = [&brand](const Json &name) -> Json {
      if (!name.is_string() || brand.empty()) return name;
      const std::string n = name.get<std::string>();
      if (n.rfind(brand + " ", 0) != 0) return name;
      return brand + " - " + n.substr(brand.size() + 1);
    };
    for (const char *key : {"name", "item_name", "online_menu_name"}) it[key] = branded(it.value(key, Json()));
    const double grams = it.value("weight_per_unit", Json(0.0)).is_number() ? it["weight_per_unit"].get<double>() : 0.0;
    Json &variants = it["variants"];
    if (variants.is_array()) {
      int n = 0;
      for (Json &v : variants) {
        ++n;
        v["item_name"] = branded(v.value("item_name", Json()));
        v["equivalent_to"] = QString::number(grams * n).toStdString();
      }
    }
    const Json qty = it.value("actual_qty", Json());
    Json &entries = it["stockEntries"];
    if (qty.is_number() && entries.is_array() && entries.empty()) {
      const std::string code = it.value("item_code", std::string());
      entries.push_back({{"batch_no", "B-" + code}, {"stock_value", qty}, {"description", "Packaged 2024-01-20"}});
    }
  }
}

} // namespace fbo
