#include "return_books.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>

namespace fbo::books {

namespace {

__extension__ typedef __int128 Big;

// A member of a map; `fallback` when absent, and for a value that is not a map (a document may hold anything).
Json field(const Json &o, const char *key, const Json &fallback = Json()) {
  return o.is_object() ? o.value(key, fallback) : fallback;
}
// A list member; an empty list for anything else.
Json listField(const Json &o, const char *key) {
  Json v = field(o, key);
  return v.is_array() ? v : Json::array();
}

// A number as the decimal its shortest digits write: units x 10^-scale.
struct Dec {
  Big units = 0;
  int scale = 0;
};

std::optional<double> numberOf(const Json &v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    if (ok) return d;
  }
  return std::nullopt;
}

std::optional<Dec> decimalOf(const Json &v) {
  if (v.is_number_integer()) return Dec{Big(v.get<qint64>()), 0};
  if (v.is_number_unsigned()) return Dec{Big(v.get<quint64>()), 0};
  const std::optional<double> x = numberOf(v);
  if (!x || !std::isfinite(*x) || std::fabs(*x) >= 1e17) return std::nullopt;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, *x);
  std::string s(buf, res.ptr);
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  int exp10 = 0;
  if (const size_t e = s.find_first_of("eE"); e != std::string::npos) {
    exp10 = std::stoi(s.substr(e + 1));
    s.resize(e);
  }
  int fraction = 0;
  if (const size_t dot = s.find('.'); dot != std::string::npos) {
    fraction = int(s.size() - dot - 1);
    s.erase(dot, 1);
  }
  Big n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  Dec d{negative ? -n : n, fraction - exp10};
  if (d.scale < 0) {
    for (; d.scale < 0; ++d.scale) d.units *= 10;
  }
  if (d.scale > 30) return Dec{0, 0}; // below any cent or millionth
  return d;
}

Big pow10(int n) {
  Big p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// n / d rounded half away from zero; d > 0.
Big divRound(Big n, Big d) {
  const Big a = n < 0 ? -n : n;
  const Big r = (2 * a + d) / (2 * d);
  return n < 0 ? -r : r;
}

// The decimal at `scale` digits, half away from zero.
Big atScale(const Dec &d, int scale) {
  if (d.scale <= scale) return d.units * pow10(scale - d.scale);
  if (d.scale - scale > 36) return 0; // far below one unit of `scale` for any number a document holds
  return divRound(d.units, pow10(d.scale - scale));
}

// What a part `whole` of a line of `qty` units has returned after `units` of them.
Cents returnedAfter(Cents whole, qint64 qty, qint64 units) {
  if (units <= 0 || qty <= 0) return 0;
  if (units >= qty) return whole;
  return Cents(divRound(Big(whole) * units, qty));
}

// What `take` units return of a part, after `before` units came back earlier.
Cents returnedNow(Cents whole, qint64 qty, qint64 before, qint64 take) {
  if (take <= 0 || qty <= 0) return 0;
  const qint64 from = std::clamp<qint64>(before, 0, qty);
  const qint64 to = std::clamp<qint64>(from + take, 0, qty);
  return returnedAfter(whole, qty, to) - returnedAfter(whole, qty, from);
}

bool anyAbove(const std::vector<Cents> &w) {
  return std::any_of(w.begin(), w.end(), [](Cents x) { return x > 0; });
}

// `total` over the lines by `weights`; when no weight is above 0 (every line free of charge), by the lines'
// units, and failing those, evenly: a tax or a deposit of free lines is still paid back with them. Only the
// lines `in` names take part (every line when it names none).
std::vector<Cents> shareOver(Cents total, const std::vector<Cents> &weights, const std::vector<PaidLine> &lines,
                             const std::vector<bool> &in = {}) {
  const bool some = std::find(in.begin(), in.end(), true) != in.end();
  std::vector<Cents> w, units, even;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool takes = !some || (i < in.size() && in[i]);
    w.push_back(takes ? weights[i] : 0);
    units.push_back(takes ? std::max<qint64>(lines[i].qty, 0) : 0);
    even.push_back(takes ? 1 : 0);
  }
  if (total == 0 || anyAbove(w)) return allocate(total, w);
  if (anyAbove(units)) return allocate(total, units);
  return allocate(total, even);
}

// The deposits over the lines: what each line is known to have carried, the rest over the lines whose deposit
// is not known by their amounts. When the known deposits are more than the invoice's (its items changed since),
// or every line is known, the invoice's deposits go by the known ones.
std::vector<Cents> depositShares(Cents deposits, const std::vector<std::optional<Cents>> &facts,
                                 const std::vector<Cents> &net, const std::vector<PaidLine> &lines) {
  const size_t n = lines.size();
  std::vector<Cents> known;
  std::vector<bool> unknown;
  Cents sumKnown = 0;
  bool anyKnown = false, anyUnknown = false;
  for (size_t i = 0; i < n; ++i) {
    const std::optional<Cents> f = i < facts.size() ? facts[i] : std::nullopt;
    known.push_back(f ? std::max<Cents>(*f, 0) : 0);
    sumKnown += known.back();
    unknown.push_back(!f);
    anyKnown = anyKnown || f.has_value();
    anyUnknown = anyUnknown || !f;
  }
  if (!anyKnown) return shareOver(deposits, net, lines);
  if (anyUnknown && deposits >= 0 && sumKnown <= deposits) {
    std::vector<Cents> out = known;
    const std::vector<Cents> rest = shareOver(deposits - sumKnown, net, lines, unknown);
    for (size_t i = 0; i < n; ++i) out[i] += rest[i];
    return out;
  }
  if (deposits == 0 || anyAbove(known)) return allocate(deposits, known);
  return shareOver(deposits, net, lines, anyUnknown ? unknown : std::vector<bool>{});
}

QString trimmedText(const Json &v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>()).trimmed();
  if (v.is_number()) return QString::fromStdString(v.dump());
  return QString();
}

bool sameName(const Json &a, const Json &b) {
  const QString x = trimmedText(a);
  return !x.isEmpty() && x.compare(trimmedText(b), Qt::CaseInsensitive) == 0;
}

bool listHas(const Json &list, const Json &value) {
  return list.is_array() && std::find(list.begin(), list.end(), value) != list.end();
}

// The tax ids the tables charge on an item of `group` at `warehouse`: the assignments that take the group
// (or every group) and the warehouse (or every one), their active taxes.
std::vector<Json> chargedTaxes(const Tables &t, const Json &groupId) {
  std::vector<Json> out;
  for (const Json &a : t.assignments) {
    const Json groups = field(a, "itemGroupIds", Json::array());
    const Json places = field(a, "provinceIds", Json::array());
    const bool groupOk = !groups.is_array() || groups.empty() || (!groupId.is_null() && listHas(groups, groupId));
    const bool placeOk = !places.is_array() || places.empty() || listHas(places, t.warehouseId);
    if (!groupOk || !placeOk) continue;
    for (const Json &taxId : listField(a, "taxIds"))
      for (const Json &tax : t.taxes) {
        if (field(tax, "id", Json()) != taxId) continue;
        if (field(tax, "status", Json(false)) == Json(true) && !listHas(Json(out), taxId)) out.push_back(taxId);
        break;
      }
  }
  return out;
}

} // namespace

std::vector<Cents> allocate(Cents total, const std::vector<Cents> &weights) {
  std::vector<Cents> out(weights.size(), 0);
  Big sum = 0;
  for (Cents w : weights) sum += w > 0 ? w : 0;
  if (sum == 0 || total == 0) return out;
  const Big whole = total < 0 ? -Big(total) : Big(total);
  std::vector<Big> rest(weights.size(), 0);
  Big given = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] <= 0) continue;
    const Big exact = whole * weights[i];
    out[i] = Cents(exact / sum);
    rest[i] = exact % sum;
    given += out[i];
  }
  std::vector<size_t> order(weights.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rest[a] > rest[b]; });
  for (size_t k = 0; given < whole; ++k, ++given) ++out[order[k]];
  if (total < 0)
    for (Cents &c : out) c = -c;
  return out;
}

Cents centsOf(const Json &v) {
  const std::optional<Dec> d = decimalOf(v);
  return d ? Cents(atScale(*d, 2)) : 0;
}

std::optional<qint64> millionthsOf(const Json &v) {
  const std::optional<Dec> d = decimalOf(v);
  if (!d) return std::nullopt;
  const Big m = atScale(*d, 6);
  if (m > Big(std::numeric_limits<qint64>::max()) || m < -Big(std::numeric_limits<qint64>::max())) return std::nullopt;
  return qint64(m);
}

Json quantityJson(qint64 millionths) {
  if (millionths % kUnit == 0) return Json(millionths / kUnit);
  return Json(double(millionths) / double(kUnit));
}

void nameRows(Json &items) {
  if (!items.is_array()) return;
  std::set<std::string> taken;
  for (Json &line : items) {
    if (!line.is_object()) continue;
    QString base = trimmedText(field(line, "name", Json()));
    if (base.isEmpty()) base = trimmedText(field(line, "item_name", Json()));
    if (base.isEmpty()) base = trimmedText(field(line, "item_code", Json()));
    std::string name = base.toStdString();
    for (int n = 2; taken.count(name); ++n) name = QStringLiteral("%1 #%2").arg(base).arg(n).toStdString();
    taken.insert(name);
    line["name"] = name;
  }
}

LineFacts lineFacts(const Json &invoice, const Tables &t) {
  LineFacts facts;
  const Json items = listField(invoice, "items");
  const Json rows = listField(invoice, "taxes");
  bool rulesByGroup = false;
  for (const Json &a : t.assignments) {
    const Json groups = field(a, "itemGroupIds", Json::array());
    rulesByGroup = rulesByGroup || (groups.is_array() && !groups.empty());
  }
  const bool tablesKnown = t.taxes.is_array() && !t.taxes.empty() && t.assignments.is_array() && !t.assignments.empty();
  // Each line's taxes by the tables; none where they cannot tell.
  std::vector<std::optional<std::vector<Json>>> charged;
  for (const Json &line : items) {
    const std::string code = trimmedText(field(line, "item_code", Json())).toStdString();
    const Json *item = t.item ? t.item(code) : nullptr;
    // The deposits the line carried: its item's own deposit per unit times its quantity, to the cent.
    std::optional<Cents> deposit;
    if (item) {
      const std::optional<Dec> perUnit = decimalOf(item->value("deposit", Json(0.0)));
      const std::optional<Dec> qty = decimalOf(field(line, "qty", Json()));
      if (perUnit && qty) deposit = Cents(atScale(Dec{perUnit->units * qty->units, perUnit->scale + qty->scale}, 2));
    }
    facts.deposits.push_back(deposit);
    const QString lineGroup = trimmedText(field(line, "item_group", Json()));
    if (!tablesKnown || (!item && lineGroup.isEmpty())) {
      charged.push_back(std::nullopt);
      continue;
    }
    const Json group = !lineGroup.isEmpty() ? Json(lineGroup.toStdString()) : item->value("item_group", Json());
    Json groupId;
    for (const Json &g : t.itemGroups)
      if (!group.is_null() && field(g, "name", Json()) == group) {
        groupId = field(g, "id", Json());
        break;
      }
    if (rulesByGroup && groupId.is_null()) {
      charged.push_back(std::nullopt);
      continue;
    }
    charged.push_back(chargedTaxes(t, groupId));
  }
  for (const Json &row : rows) {
    std::vector<bool> applies;
    const Json *tax = nullptr;
    if (tablesKnown)
      for (const char *key : {"taxId", "accountHead", "description"}) {
        const Json name = row.is_object() ? field(row, key, Json()) : Json();
        for (const Json &candidate : t.taxes)
          if (sameName(name, field(candidate, "id", Json())) || sameName(name, field(candidate, "name", Json())) ||
              sameName(name, field(candidate, "display_name", Json()))) {
            tax = &candidate;
            break;
          }
        if (tax) break;
      }
    if (tax)
      for (const auto &line : charged)
        applies.push_back(!line || listHas(Json(*line), tax->value("id", Json())));
    facts.taxApplies.push_back(applies);
  }
  return facts;
}

PaidInvoice paidLines(const Json &inv, const LineFacts &facts) {
  PaidInvoice out;
  const Json items = listField(inv, "items");
  Cents lineSum = 0;
  std::vector<Cents> amounts;
  for (const Json &i : items) {
    PaidLine l;
    l.qty = millionthsOf(field(i, "qty", Json())).value_or(0);
    l.refunded = millionthsOf(field(i, "refunded_item_qty", Json(0))).value_or(0);
    // A line without its amount (a document posted by hand) costs its rate times its quantity.
    const Json amount = field(i, "amount", Json());
    const std::optional<Dec> rate = decimalOf(field(i, "rate", Json()));
    const Cents a = numberOf(amount) || !rate ? centsOf(amount)
                                              : Cents(atScale(Dec{rate->units * l.qty, rate->scale + 6}, 2));
    lineSum += a;
    l.amount = std::max<Cents>(a, 0);
    amounts.push_back(l.amount);
    out.lines.push_back(l);
  }
  // The line amounts hold the cart discount when they add up to the base total; when they add up to more, the
  // difference (at most the discount) is still to be shared over them.
  Cents cartDiscount = 0;
  const std::optional<double> discount = numberOf(field(inv, "discount_amount", Json()));
  const std::optional<double> base = numberOf(field(inv, "base_total", Json()));
  if (discount && base && centsOf(Json(*discount)) > 0)
    cartDiscount = std::clamp<Cents>(lineSum - centsOf(Json(*base)), 0, centsOf(Json(*discount)));
  Cents sumAmounts = 0;
  for (Cents a : amounts) sumAmounts += a;
  const std::vector<Cents> disc = allocate(std::clamp<Cents>(cartDiscount, 0, sumAmounts), amounts);
  std::vector<Cents> net;
  for (size_t i = 0; i < out.lines.size(); ++i) {
    out.lines[i].discount = disc[i];
    net.push_back(out.lines[i].amount - disc[i]);
  }
  // The tax rows: each with its own amount when every row carries one, else the invoice's tax total shared
  // over them by their rates; no rows: the tax total as one row.
  const Json rows = listField(inv, "taxes");
  bool carry = !rows.empty();
  for (const Json &r : rows) carry = carry && r.is_object() && numberOf(field(r, "taxAmount", Json())).has_value();
  const Cents taxTotal = centsOf(field(inv, "total_taxes_and_charges", Json()));
  if (carry) {
    for (const Json &r : rows) {
      out.taxRows.push_back(r);
      out.taxAmounts.push_back(centsOf(field(r, "taxAmount")));
    }
  } else if (!rows.empty()) {
    std::vector<Cents> rates;
    for (const Json &r : rows) {
      out.taxRows.push_back(r);
      const double rate = r.is_object() ? numberOf(field(r, "rate", Json())).value_or(0.0) : 0.0;
      rates.push_back(qint64(std::llround(std::max(0.0, rate) * 1e6))); // millionths of a percent
    }
    if (!anyAbove(rates)) rates.assign(rates.size(), 1);
    out.taxAmounts = allocate(taxTotal, rates);
  } else if (taxTotal != 0) {
    out.taxRows.push_back(Json{{"accountHead", "Tax"}});
    out.taxAmounts.push_back(taxTotal);
  }
  // The tables tell each row's lines only for the invoice's own rows.
  const bool byTables = facts.taxApplies.size() == out.taxAmounts.size();
  for (size_t k = 0; k < out.taxAmounts.size(); ++k) {
    const std::vector<Cents> parts =
        shareOver(out.taxAmounts[k], net, out.lines, byTables ? facts.taxApplies[k] : std::vector<bool>{});
    for (size_t i = 0; i < out.lines.size(); ++i) out.lines[i].taxes.push_back(parts[i]);
  }
  const std::vector<Cents> deps = depositShares(centsOf(field(inv, "all_deposits", Json(0.0))), facts.deposits, net, out.lines);
  std::vector<Cents> before;
  Cents beforeSum = 0;
  for (size_t i = 0; i < out.lines.size(); ++i) {
    PaidLine &l = out.lines[i];
    l.deposits = deps[i];
    Cents b = net[i] + l.deposits;
    for (Cents tax : l.taxes) b += tax;
    before.push_back(b);
    beforeSum += std::max<Cents>(b, 0);
  }
  // The lines together pay back what the customer paid (never less than nothing).
  const Json grand = field(inv, "grand_total", Json());
  const Cents lower = numberOf(grand) ? beforeSum - std::max<Cents>(0, centsOf(grand)) : 0;
  const std::vector<Cents> reward = shareOver(lower, before, out.lines);
  for (size_t i = 0; i < out.lines.size(); ++i) {
    out.lines[i].reward = reward[i];
    out.lines[i].paid = before[i] - reward[i];
  }
  return out;
}

Taking takeRows(const Json &invoice, const Json &refundItems) {
  Taking out;
  const Json items = listField(invoice, "items");
  std::vector<qint64> left;
  for (const Json &i : items)
    left.push_back(millionthsOf(field(i, "qty", Json())).value_or(0) -
                   millionthsOf(field(i, "refunded_item_qty", Json(0))).value_or(0));
  auto fail = [&out](const QString &why) {
    out.taken.clear();
    out.error = why.toStdString();
    return out;
  };
  if (!refundItems.is_array() || refundItems.empty()) return fail(QStringLiteral("Nothing to refund"));
  for (const Json &l : refundItems) {
    const Json code = l.is_object() ? field(l, "item_code", Json()) : Json();
    const QString codeText = trimmedText(code);
    const Json qtyValue = l.is_object() ? field(l, "qty", Json()) : Json();
    const std::optional<qint64> asked = millionthsOf(qtyValue);
    const QString qtyText = QString::fromStdString(qtyValue.dump());
    if (!asked || *asked <= 0) return fail(QStringLiteral("Cannot refund %1 of %2").arg(qtyText, codeText));
    const Json row = l.is_object() ? field(l, "invoice_item", Json()) : Json();
    if (!row.is_null()) {
      // The row the item names, of that item.
      std::optional<size_t> at;
      for (size_t k = 0; k < items.size() && !at; ++k)
        if (field(items[k], "name", Json()) == row) at = k;
      const QString rowText = trimmedText(row);
      if (!at) return fail(QStringLiteral("Row %1 is not on the invoice").arg(rowText));
      if (trimmedText(field(items[*at], "item_code", Json())) != codeText)
        return fail(QStringLiteral("Row %1 is not of item %2").arg(rowText, codeText));
      if (*asked > left[*at])
        return fail(QStringLiteral("Cannot refund %1 of %2: %3 is left of row %4")
                        .arg(qtyText, codeText, QString::fromStdString(quantityJson(std::max<qint64>(left[*at], 0)).dump()),
                             rowText));
      left[*at] -= *asked;
      out.taken.push_back(Taken{*at, *asked});
      continue;
    }
    // No row named (a terminal that names none): the rows of the item in order.
    qint64 rest = *asked;
    bool onInvoice = false;
    for (size_t k = 0; k < items.size() && rest > 0; ++k) {
      if (trimmedText(field(items[k], "item_code", Json())) != codeText) continue;
      onInvoice = true;
      const qint64 take = std::min(rest, left[k]);
      if (take <= 0) continue;
      left[k] -= take;
      rest -= take;
      out.taken.push_back(Taken{k, take});
    }
    if (!onInvoice) return fail(QStringLiteral("Item %1 is not on the invoice").arg(codeText));
    if (rest > 0) return fail(QStringLiteral("Cannot refund %1 of %2: less is left").arg(qtyText, codeText));
  }
  return out;
}

Booking book(const PaidInvoice &paid, const std::vector<Taken> &taken) {
  Booking b;
  b.taxes.assign(paid.taxAmounts.size(), 0);
  std::vector<qint64> done;
  for (const PaidLine &l : paid.lines) done.push_back(l.refunded);
  for (const Taken &t : taken) {
    if (t.row >= paid.lines.size()) continue;
    const PaidLine &p = paid.lines[t.row];
    ReturnedLine r;
    r.row = t.row;
    r.units = t.units;
    const qint64 before = done[t.row];
    r.back = returnedNow(p.paid, p.qty, before, t.units);
    r.discount = returnedNow(p.discount, p.qty, before, t.units);
    r.deposits = returnedNow(p.deposits, p.qty, before, t.units);
    r.reward = returnedNow(p.reward, p.qty, before, t.units);
    Cents parts = -r.discount + r.deposits - r.reward;
    for (size_t k = 0; k < p.taxes.size(); ++k) {
      const Cents tax = returnedNow(p.taxes[k], p.qty, before, t.units);
      r.taxes.push_back(tax);
      b.taxes[k] += tax;
      b.taxTotal += tax;
      parts += tax;
    }
    r.amount = r.back - parts;
    done[t.row] = before + t.units;
    b.amount += r.amount;
    b.discount += r.discount;
    b.deposits += r.deposits;
    b.reward += r.reward;
    b.total += r.back;
    b.lines.push_back(std::move(r));
  }
  return b;
}

std::optional<Cents> modeLeft(const Json &invoice, const Json &modeId) {
  bool any = false;
  Cents left = 0;
  for (const Json &row : listField(invoice, "payments")) {
    if (!row.is_object() || field(row, "mode_of_payment_id") != modeId) continue;
    any = true;
    left += centsOf(field(row, "amount")) - centsOf(field(row, "refunded_amount", Json(0)));
  }
  if (!any) return std::nullopt;
  return std::max<Cents>(0, left);
}

void noteRefunded(Json &invoice, const Json &paymentMethods) {
  if (!invoice.is_object() || !invoice["payments"].is_array() || !paymentMethods.is_array()) return;
  Json &payments = invoice["payments"];
  for (const Json &p : paymentMethods) {
    Cents left = centsOf(field(p, "amount"));
    Json *last = nullptr;
    for (Json &row : payments) {
      if (left <= 0) break;
      if (!row.is_object() || field(row, "mode_of_payment_id") != field(p, "modeOfPaymentId")) continue;
      last = &row;
      const Cents before = centsOf(field(row, "refunded_amount", Json(0)));
      const Cents taken = std::clamp<Cents>(centsOf(field(row, "amount")) - before, 0, left);
      row["refunded_amount"] = double(before + taken) / 100.0;
      left -= taken;
    }
    if (last && left > 0) (*last)["refunded_amount"] = double(centsOf((*last)["refunded_amount"]) + left) / 100.0;
  }
}

Json paymentsWithRecords(const Json &payments, const Json &records) {
  if (!payments.is_array()) return payments;
  // The records of each mode, oldest first.
  std::vector<std::pair<Json, std::vector<Json>>> byMode;
  for (const Json &r : records.is_array() ? records : Json::array()) {
    const Json mode = field(r, "mode_of_payment_id");
    auto it = std::find_if(byMode.begin(), byMode.end(), [&mode](const auto &m) { return m.first == mode; });
    if (it == byMode.end()) {
      byMode.push_back({mode, {}});
      it = std::prev(byMode.end());
    }
    it->second.push_back(field(r, "payment_transaction_details"));
  }
  const auto recordsOf = [&byMode](const Json &mode) -> const std::vector<Json> * {
    for (const auto &m : byMode)
      if (m.first == mode) return &m.second;
    return nullptr;
  };
  const auto resultOf = [](const Json &details) { return field(details, "transaction_result"); };
  Json out = Json::array();
  for (const Json &row : payments) {
    const Json mode = row.is_object() ? field(row, "mode_of_payment_id") : Json();
    const std::vector<Json> *recs = row.is_object() ? recordsOf(mode) : nullptr;
    if (!recs || recs->empty()) {
      out.push_back(row);
      continue;
    }
    size_t rowsOfMode = 0, index = 0;
    for (const Json &other : payments) {
      if (!other.is_object() || field(other, "mode_of_payment_id") != mode) continue;
      if (&other == &row) index = rowsOfMode;
      ++rowsOfMode;
    }
    if (rowsOfMode > 1 || recs->size() == 1) {
      // As many records as payments: one each; otherwise each payment the record of its place, or the last.
      Json booked = row;
      booked["payment_transaction_result"] = resultOf((*recs)[std::min(index, recs->size() - 1)]);
      out.push_back(booked);
      continue;
    }
    // Several records on the mode's one payment: it is split, one per record.
    const Cents whole = centsOf(field(row, "amount"));
    const Cents sign = whole < 0 ? -1 : 1;
    Cents rest = whole;
    Cents refundedRest = centsOf(field(row, "refunded_amount", Json(0)));
    for (size_t k = 0; k < recs->size(); ++k) {
      Json part = row;
      const Cents amount = k + 1 < recs->size() ? sign * std::abs(centsOf(field((*recs)[k], "amount"))) : rest;
      rest -= amount;
      part["amount"] = double(amount) / 100.0;
      if (part.contains("base_amount")) part["base_amount"] = part["amount"];
      if (row.contains("refunded_amount")) {
        const Cents refunded = k + 1 < recs->size() ? std::clamp<Cents>(refundedRest, 0, std::abs(amount)) : refundedRest;
        refundedRest -= refunded;
        part["refunded_amount"] = double(refunded) / 100.0;
      }
      part["payment_transaction_result"] = resultOf((*recs)[k]);
      out.push_back(part);
    }
  }
  return out;
}

} // namespace fbo::books
