/*
 * Chooses each cart line's taxes from the assignment rules, applies them in cents through
 * sale::applyTaxLevels, and shapes the JSON answer. getTaxesForCalculationUtil does the choosing:
 * a rule applies when its group list is empty or holds the product's group id, and its province
 * list is empty or holds the warehouse id. calculateTaxesUtil applies each line's chosen taxes and
 * collects every applied copy. answer validates the request, runs the calculation and merges the
 * copies per tax. rowsByLine reuses the choice one line at a time to tell which invoice tax rows
 * fall on which lines.
 */
#include "utils/local_storage/taxes/tax_calculator.h"
#include "core/log.h"
#include "core/json.h"

#include "core/money.h"
#include "core/sale/cart/tax_levels.h"

#include <QDebug>

namespace {

// Resolves the product's item_group name to the id of the first group record with the same name;
// the result is null when the product has no group, the groups are not a list, or no name matches.
Json groupIdOf(const Json &itemGroups, const Json &product) {
  const Json &groupName = json::at(product, "item_group");
  if (!itemGroups.is_array()) return Json();
  for (const auto &g : itemGroups) {
    if (!groupName.is_null() && json::at(g, "name") == groupName) return json::at(g, "id");
  }
  return Json();
}

// Whole JSON values are compared, so a string id never equals the same number.
bool listHas(const Json &list, const Json &value) {
  if (!list.is_array()) return false;
  for (const auto &e : list)
    if (e == value) return true;
  return false;
}

// The result points into taxes, so it is only valid while that list lives; the first tax with the
// id wins.
const TaxModal *findTax(const QList<TaxModal> &taxes, const QString &id) {
  for (const auto &t : taxes)
    if (t.id == id) return &t;
  return nullptr;
}

Json text(const QString &s) { return Json(json::toStd(s)); }

} // namespace

Json TaxModalItemWise::toJson() const {
  Json list = Json::array();
  for (const auto &t : taxList) list.push_back(t.toJson());
  return Json{{"itemId", itemId}, {"taxList", list}};
}

Json TaxAppliedCartItem::toJson() const {
  Json list = Json::array();
  for (const auto &t : taxes) list.push_back(t.toJson());
  Json out = Json::object();
  out["id"] = text(id);
  out["subTotal"] = subTotal;
  out["itemId"] = text(itemId);
  out["subTotalWithoutTax"] = subTotalWithoutTax;
  out["totalTax"] = totalTax;
  out["taxes"] = list;
  out["totalLevel1Taxes"] = totalLevel1Taxes;
  out["totalLevel2Taxes"] = totalLevel2Taxes;
  out["totalLevel3Taxes"] = totalLevel3Taxes;
  return out;
}

QList<TaxModalItemWise> TaxCalculator::getTaxesForCalculationUtil(const QList<tax::CartItem> &cartItems,
                                                                  const Json &itemGroups,
                                                                  const tax::ProductLookup &products,
                                                                  const QList<TaxAssignmentModal> &assignments,
                                                                  const QList<TaxModal> &taxes,
                                                                  const Json &warehouseId) {
  QList<TaxModalItemWise> out;
  // Each rule's id lists as the back office sent them, read once for every line.
  std::vector<std::pair<Json, Json>> ruleLists;
  // The rule lists are copied once here and indexed by rule position in the line loop below.
  ruleLists.reserve(size_t(assignments.size()));
  for (const auto &rule : assignments) {
    const Json groups = rule.itemGroupIds;
    const Json places = rule.provinceIds;
    ruleLists.emplace_back(groups, places);
  }
  for (const auto &line : cartItems) {
    const std::optional<Json> product = products ? products(line.id) : std::nullopt;
    // A line whose product is not found gets no entry, so the result can be shorter than cartItems
    // and is matched by product id, not by position.
    if (!product) {
      qCDebug(lcStore).noquote() << "-- cart item not found!";
      continue;
    }
    const Json groupId = groupIdOf(itemGroups, *product);
    TaxModalItemWise chosen;
    chosen.itemId = json::at(*product, "id");
    for (qsizetype r = 0; r < assignments.size(); ++r) {
      const auto &rule = assignments[r];
      const auto &[groups, places] = ruleLists[size_t(r)];
      // Example: for a product in group 7 and warehouse "W1", a rule with groups [7] and provinces
      // [] applies, one with groups [3] does not, and one with groups [] and provinces ["W2"] does
      // not. A product with no resolved group passes only rules whose group list is empty.
      const bool groupOk = groups.empty() || (!groupId.is_null() && listHas(groups, groupId));
      const bool placeOk = places.empty() || listHas(places, warehouseId);
      if (!groupOk || !placeOk) continue;
      // Taxes keep rule order, then each rule's tax id order. Unknown ids and taxes whose status
      // is off are skipped, and a tax reached through two rules is listed once.
      for (const QString &taxId : rule.taxIds) {
        const TaxModal *t = findTax(taxes, taxId);
        if (!t || !t->status) continue;
        bool already = false;
        for (const auto &have : chosen.taxList) already = already || have.id == t->id;
        if (!already) chosen.taxList.append(*t);
      }
    }
    out.append(chosen);
  }
  return out;
}

namespace {
sale::TaxRate rateOf(const TaxModal &t) { return sale::TaxRate{t.taxLevel, t.isPercentType, t.value}; }
} // namespace

double TaxCalculator::getTaxAmountCalculation(const TaxModal &tax, double base) {
  // Converts the base to cents, lets sale::taxAmount work on the rate, and converts the cents
  // back.
  return money::fromCents(sale::taxAmount(rateOf(tax), money::toCents(base)));
}

TaxAppliedCartItemResult TaxCalculator::calculateTaxesUtil(const QList<tax::CartItem> &cartItems,
                                                           const Json &itemGroups, const tax::ProductLookup &products,
                                                           const QList<TaxAssignmentModal> &assignments,
                                                           const QList<TaxModal> &taxes, const Json &warehouseId) {
  const QList<TaxModalItemWise> chosen =
      getTaxesForCalculationUtil(cartItems, itemGroups, products, assignments, taxes, warehouseId);
  TaxAppliedCartItemResult result;
  for (const auto &line : cartItems) {
    const std::optional<Json> product = products ? products(line.id) : std::nullopt;
    if (!product) {
      qCDebug(lcStore).noquote() << "-- cart item not found for tax calc 2!";
      // Lines without a product are reported by item code and get no entry in items.
      result.notFound.append(line.id);
      continue;
    }
    const Json productId = json::at(*product, "id");
    QList<TaxModal> list;
    for (const auto &c : chosen) {
      // The first chosen entry with the same product id is taken, so lines of one product share
      // it.
      if (c.itemId == productId) {
        list = c.taxList;
        break;
      }
    }
    TaxAppliedCartItem applied;
    applied.id = line.id;
    // Both id and itemId carry the line's item code.
    applied.itemId = line.id;
    applied.subTotalWithoutTax = line.subTotal;
    QList<sale::TaxRate> rates;
    for (const auto &t : list) rates.append(rateOf(t));
    // The rates are built in list order, so each index in levels.applied points back into list,
    // and amounts[i] is the cents of the i-th applied tax.
    const sale::LineTax levels = sale::applyTaxLevels(money::toCents(line.subTotal), rates);
    for (int i = 0; i < levels.applied.size(); ++i) {
      TaxModal copy = list[levels.applied[i]];
      copy.taxAmount = money::fromCents(levels.amounts[i]);
      applied.taxes.append(copy);
      // Every applied copy also goes to result.applied, line after line, and mergeByTax sums them
      // per tax.
      result.applied.append(copy);
    }
    applied.totalLevel1Taxes = levels.perLevel[0];
    applied.totalLevel2Taxes = levels.perLevel[1];
    applied.totalLevel3Taxes = levels.perLevel[2];
    applied.totalTax = money::fromCents(levels.total);
    applied.subTotal = money::fromCents(levels.withTax);
    result.items.append(applied);
  }
  return result;
}

Json TaxCalculator::mergeByTax(const QList<TaxModal> &applied) {
  Json entries = Json::array();
  QList<QString> order;
  for (const auto &t : applied) {
    // order runs parallel to entries, so a tax's position in order is the position of its merged
    // entry.
    const qsizetype at = order.indexOf(t.id);
    if (at < 0) {
      order.append(t.id);
      entries.push_back(t.toJson());
    } else {
      // Example: copies of 0.10 and 0.20 add as 10 + 20 = 30 cents and come back as 0.30, a sum
      // that adding the doubles directly would not give exactly.
      Json &e = entries[size_t(at)];
      // Amounts of whole cents add up in cents: the entry holds their exact sum.
      e["taxAmount"] = money::fromCents(sale::addCents(money::toCents(e["taxAmount"].get<double>()),
                                                       money::toCents(t.taxAmount.value_or(0.0))));
    }
  }
  return entries;
}

Json TaxCalculator::answer(const Json &request, const TaxCalculationRelatedData &data) {
  try {
    const Json &wh = json::at(request, "warehouse_id");
    // Any failed check throws and lands in the catch below, which answers with empty lists and
    // unreadable set.
    if (!wh.is_string()) throw std::invalid_argument("warehouse_id is not a text");
    const Json &lines = json::at(request, "cart_items");
    QList<tax::CartItem> items;
    // Absent or null cart_items count as no lines; any other value that is not a list is refused.
    if (!lines.is_null()) {
      if (!lines.is_array()) throw std::invalid_argument("cart_items is not a list");
      for (const auto &l : lines) {
        const Json &id = json::at(l, "id");
        const Json &sub = json::at(l, "subTotal");
        if (!id.is_string()) throw std::invalid_argument("a cart item id is not a text");
        // Only a JSON floating-point number passes, so an integer subTotal such as 5 is refused
        // while 5.0 is accepted.
        if (!sub.is_number_float()) throw std::invalid_argument("a cart item subTotal is not a real number");
        const QString code = json::toQ(id.get<std::string>());
        // The item code fills both id and itemId of the line.
        items.append({code, sub.get<double>(), code});
      }
    }
    const TaxAppliedCartItemResult r =
        calculateTaxesUtil(items, data.itemGroups, data.products, data.assignments, data.taxes, wh);
    Json perLine = Json::array();
    for (const auto &i : r.items) perLine.push_back(i.toJson());
    Json out = Json::object();
    out["result"] = mergeByTax(r.applied);
    out["taxAppliedResult"] = perLine;
    // notWorkedOut is present only when some line's item was not found.
    if (!r.notFound.isEmpty()) {
      Json codes = Json::array();
      for (const QString &code : r.notFound) codes.push_back(text(code));
      out["notWorkedOut"] = codes;
    }
    if (data.unreadable) out["unreadable"] = true;
    qCDebug(lcStore).noquote() << "final response for tax calculation" << json::logged(out);
    return out;
  } catch (const std::exception &e) {
    qCDebug(lcStore).noquote() << "error in calculating taxes offline" << e.what();
    return Json{{"result", Json::array()}, {"taxAppliedResult", Json::array()}, {"unreadable", true}};
  }
}

namespace {
bool sameTaxName(const QString &a, const QString &b) {
  const QString x = a.trimmed();
  // Both sides are trimmed and compared without case. A blank a never matches, so blank names do
  // not pair up with blank tax fields.
  return !x.isEmpty() && x.compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}
} // namespace

QList<QList<bool>> TaxCalculator::rowsByLine(const QList<QStringList> &rows,
                                             const QList<std::pair<QString, QString>> &lines,
                                             const TaxCalculationRelatedData &data, const Json &warehouseId) {
  QList<QList<bool>> out(rows.size());
  // Every row starts as an empty list, and that is also the answer when the tables are unreadable
  // or hold no taxes or no rules.
  if (data.unreadable || data.taxes.isEmpty() || data.assignments.isEmpty()) return out;
  bool rulesByGroup = false;
  for (const TaxAssignmentModal &rule : data.assignments) {
    const Json groups = rule.itemGroupIds;
    // Set when any rule restricts by item group; in that case a line whose group cannot be
    // resolved cannot be told.
    rulesByGroup = rulesByGroup || (groups.is_array() && !groups.empty());
  }
  // Each line's taxes by the tables; none where they cannot tell.
  QList<std::optional<QList<TaxModal>>> charged;
  for (const auto &[code, group] : lines) {
    const std::optional<Json> found = data.products ? data.products(code) : std::nullopt;
    // An unknown item with no group on the invoice cannot be told, so it is recorded as nullopt.
    if (!found && group.trimmed().isEmpty()) {
      charged.append(std::nullopt);
      continue;
    }
    // The product is the catalogue's item or an empty object. The invoice's group, when given,
    // replaces the catalogue's, and the item code fills a missing id so the choice has an id to
    // report.
    Json product = found && found->is_object() ? *found : Json::object();
    if (!group.trimmed().isEmpty()) product["item_group"] = json::toStd(group);
    if (json::at(product, "id").is_null()) product["id"] = json::toStd(code);
    if (rulesByGroup && groupIdOf(data.itemGroups, product).is_null()) {
      charged.append(std::nullopt);
      continue;
    }
    // The lookup returns the built product for any code, so the single line is always found; it
    // holds product by reference and is used only within this iteration.
    const tax::ProductLookup one = [&product](const QString &) { return std::optional<Json>(product); };
    const QList<TaxModalItemWise> chosen = getTaxesForCalculationUtil({tax::CartItem{code, 0.0, code}}, data.itemGroups,
                                                                      one, data.assignments, data.taxes, warehouseId);
    charged.append(chosen.isEmpty() ? QList<TaxModal>{} : chosen.front().taxList);
  }
  for (int k = 0; k < rows.size(); ++k) {
    const TaxModal *tax = nullptr;
    // Each row takes the first of its names, in order, that matches any tax by id, name or display
    // name; a row matching none keeps its empty list.
    for (const QString &n : rows[k]) {
      for (const TaxModal &t : data.taxes)
        if (sameTaxName(n, t.id) || sameTaxName(n, t.name) || sameTaxName(n, t.display_name)) {
          tax = &t;
          break;
        }
      if (tax) break;
    }
    if (!tax) continue;
    for (const std::optional<QList<TaxModal>> &line : charged) {
      // A line that cannot be told counts as charged. Example: a row matching tax T1, over lines
      // charged {T1}, unknown and {T2}, gives [true, true, false].
      bool applies = !line;
      if (line)
        for (const TaxModal &t : *line) applies = applies || t.id == tax->id;
      out[k].append(applies);
    }
  }
  return out;
}
