// The invoice routes: tax calculation, invoices posted, listed and shown, their payments and transactions,
// refunds, and sales orders.
#include "catalogue.h"
#include "route_helpers.h"
#include "routes.h"

#include "return_books.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <vector>

namespace fbo {

Json &invoices(BackOffice &office, const Data &d) {
  Json &st = office.state();
  if (!st.value("invoices", Json()).is_null()) return st["invoices"];
  // A few earlier sales, made from the catalogue so that refunds and details have real items.
  Json list = Json::array();
  const Json &custs = d.fixture("customers");
  const Json &whs = d.fixture("warehouses");
  const int n = d.catalogue.empty() ? 0 : 12;
  for (int i = 1; i <= n; ++i) {
    Json items = Json::array();
    double total = 0;
    int qtyTotal = 0;
    for (int k = 0; k < 1 + i % 3; ++k) {
      const Json item = d.catalogue.item((i * 7 + k * 13) % int(d.catalogue.size()));
      const int qty = 1 + (i + k) % 3;
      const double rate = number(item["price_list_rate"]);
      items.push_back({{"item_code", item["item_code"]}, {"item_name", item["item_name"]}, {"qty", qty},
                       {"rate", rate}, {"amount", cents(rate * qty)}, {"uom", item["stock_uom"]},
                       {"name", item["item_name"]}, {"item_group", item.value("item_group", Json())},
                       {"catalog_sku", item.value("catalog_sku", Json())}, {"base_amount", rate},
                       {"item_scanned", false}});
      total += rate * qty;
      qtyTotal += qty;
    }
    const double tax = cents(total * 0.05);
    const double grand = cents(total + tax);
    const Json &cust = custs.is_array() && !custs.empty() ? custs[size_t(i) % custs.size()] : Json();
    const QDate date = QDate(2026, 12, 1).addDays(i);
    Json inv = Json::object();
    inv["name"] = QString("ACC-PSINV-2026-%1").arg(i, 5, 10, QChar('0')).toStdString();
    inv["title"] = cust.is_object() ? fullName(cust) : "Walk-in Customer";
    inv["customer"] = cust.is_object() ? cust.value("id", Json()) : Json();
    inv["customer_name"] = inv["title"];
    inv["posting_date"] = date.toString(Qt::ISODate).toStdString();
    inv["creation"] = date.toString(Qt::ISODate).toStdString() + "T1" + std::to_string(i % 10) + ":15:00.000";
    inv["posting_time"] = "1" + std::to_string(i % 10) + ":15:00";
    inv["modified"] = inv["creation"];
    inv["formatted_date"] = date.toString("MMM d, yyyy").toStdString();
    inv["warehouse"] = whs.is_array() && !whs.empty() ? whs[size_t(i) % whs.size()].value("name", Json()) : Json();
    inv["company"] = "Veltora Demo Store";
    inv["status"] = "Paid";
    inv["total_qty"] = qtyTotal;
    inv["total"] = cents(total);
    inv["base_total"] = cents(total);
    inv["net_total"] = cents(total);
    inv["total_taxes_and_charges"] = tax;
    inv["discount_amount"] = 0.0;
    inv["grand_total"] = grand;
    inv["rounded_total"] = grand;
    inv["paid_amount"] = grand;
    books::nameRows(items);
    inv["items"] = items;
    const std::string invName = inv["name"].get<std::string>();
    inv["taxes"] = Json::array({{{"id", invName + "-TAX-1"}, {"taxId", "TAX-GST"}, {"invoiceId", invName},
                                 {"accountHead", "GST 5%"}, {"isPercent", true}, {"taxAmount", tax}, {"rate", 5.0},
                                 {"charge_type", nullptr}, {"description", "GST 5%"}, {"createdAt", inv["creation"]},
                                 {"updatedAt", inv["creation"]}}});
    inv["all_deposits"] = 0.0;
    inv["reward_redeem_amount"] = 0.0;
    inv["reward_redeem_id"] = nullptr;
    inv["containsDeliveryReceipt"] = false;
    inv["payments"] = Json::array({{{"mode_of_payment_id", i % 2 ? "MOP-CASH" : "MOP-DEBIT"},
                                    {"mode_of_payment", i % 2 ? "Cash" : "Debit"},
                                    {"type", i % 2 ? "Cash" : "Bank"},
                                    {"amount", grand},
                                    {"payment_transaction_result", nullptr}}});
    list.push_back(inv);
  }
  st["invoices"] = list;
  return st["invoices"];
}

namespace {

// The name of the store an invoice posted by a terminal belongs to: its "set_warehouse", else the name of the
// store its "warehouse_id" names; null when it names none this back office knows.
Json invoiceStoreName(const Json &inv, const Data &d) {
  const Json named = inv.value("set_warehouse", Json());
  if (named.is_string() && !named.get<std::string>().empty()) return named;
  const Json id = inv.value("warehouse_id", Json());
  if (const Json *w = id.is_string() ? findBy(d.fixture("warehouses"), "id", qs(id)) : nullptr)
    return w->value("name", Json());
  return Json();
}

Json *findInvoice(BackOffice &office, const Data &d, const QString &name) {
  for (auto &inv : invoices(office, d))
    if (qs(inv.value("name", Json())) == name || qs(inv.value("id", Json())) == name) return &inv;
  return nullptr;
}

Json invoiceRow(const Json &inv) {
  Json row = Json::object();
  for (const char *k : {"name", "title", "customer", "customer_name", "posting_date", "creation", "modified",
                        "formatted_date", "warehouse", "company", "status", "total_qty", "total", "net_total",
                        "total_taxes_and_charges", "discount_amount", "grand_total", "rounded_total", "paid_amount"})
    row[k] = inv.value(k, Json());
  row["is_return"] = inv.value("is_return", Json(0));
  row["is_refund"] = number(inv.value("is_return", Json(0))) != 0;
  row["base_total"] = inv.value("base_total", inv.value("total", Json()));
  row["reward_redeem_amount"] = inv.value("reward_redeem_amount", Json());
  row["all_deposits"] = inv.value("all_deposits", Json()).is_number() ? inv["all_deposits"] : Json(0.0);
  return row;
}

// The payments of an invoice as a test asked them given: without the keys its setting names ("amount",
// "refunded_amount", ...).
Json paymentsWithout(Json payments, const BackOffice &office, const char *setting) {
  const Json keys = office.settings().value(setting, Json::array());
  if (!payments.is_array() || !keys.is_array()) return payments;
  for (Json &p : payments)
    if (p.is_object())
      for (const Json &k : keys)
        if (k.is_string()) p.erase(k.get<std::string>());
  return payments;
}

// The payment records posted on the invoice named `name`, oldest first.
Json recordsOf(BackOffice &office, const QString &name) {
  Json out = Json::array();
  for (const auto &t : stateList(office, "paymentTransactions"))
    if (qs(t.value("invoice", Json())) == name) out.push_back(t);
  return out;
}

// An invoice as GET invoices/{id}/mobile shows it: each line with its units refunded so far, the deposits as a
// number, when it was entered ("creation") and when the sale was made ("posting_date", "posting_time"), which a
// reprint prints.
Json mobileInvoice(const Json &inv) {
  Json data = Json::object();
  for (const char *k : {"name", "title", "formatted_date", "posting_date", "posting_time", "creation", "grand_total", "total", "base_total",
                        "total_taxes_and_charges", "discount_amount", "total_qty", "status", "items", "payments",
                        "taxes", "all_deposits", "reward_redeem_amount", "reward_redeem_id",
                        "containsDeliveryReceipt"})
    data[k] = inv.value(k, Json());
  if (data["base_total"].is_null()) data["base_total"] = data["total"];
  data["is_refund"] = number(inv.value("is_return", Json(0))) != 0;
  for (const char *k : {"items", "payments", "taxes"})
    if (!data[k].is_array()) data[k] = Json::array();
  if (!data["all_deposits"].is_number()) data["all_deposits"] = 0.0;
  for (auto &line : data["items"])
    if (line.is_object() && !line.contains("refunded_item_qty")) line["refunded_item_qty"] = 0;
  return data;
}


// ---- invoice arithmetic, as a back office works it out ----

__extension__ typedef __int128 Big;

// Whole cents of a document's number, from the shortest digits that give the number back (1.005 is 101
// cents, never 100 from its binary value); half away from zero.
using books::centsOf;

double dollars(qint64 c) { return double(c) / 100.0; }
// Cents as a reason writes them: "28.01".
QString amountText(qint64 c) {
  return QStringLiteral("%1%2.%3").arg(c < 0 ? "-" : "").arg(std::abs(c) / 100).arg(std::abs(c) % 100, 2, 10, QLatin1Char('0'));
}
// An amount paid back, written negative; nothing paid back is 0.0, never -0.0.
double paidBack(qint64 c) { return dollars(-c); }

// A posted invoice completed as a back office keeps it: the deposits of its items, and each tax row with its
// amount (the invoice's tax total shared over the rows by rate on the net total; rows that came with amounts
// keep them).
void workOutPostedInvoice(Json &inv, const Data &d) {
  const Json items = inv.value("items", Json::array());
  if (!inv.contains("all_deposits") || !inv["all_deposits"].is_number()) {
    Big deposits = 0; // cents x thousandths of a unit
    for (const auto &i : items) {
      const Json *item = findItem(d, qs(i.value("item_code", Json())));
      if (!item) continue;
      deposits += Big(centsOf(item->value("deposit", Json(0.0)))) * Big(std::llround(number(i.value("qty", Json())) * 1000.0));
    }
    inv["all_deposits"] = dollars(qint64((deposits + 500) / 1000));
  }
  Json rows = inv.value("taxes", Json());
  if (!rows.is_array() || rows.empty()) return;
  bool carry = true;
  for (const auto &r : rows) carry = carry && r.is_object() && r.value("taxAmount", Json()).is_number();
  if (carry) return;
  qint64 net = 0;
  if (inv.value("base_total", Json()).is_number()) {
    net = centsOf(inv["base_total"]);
  } else {
    for (const auto &i : items) net += centsOf(i.value("amount", Json()));
  }
  // The rows' shares of the tax total go by their rates on the one net total (evenly when nothing is taxed).
  std::vector<qint64> weights;
  qint64 fromRates = 0;
  for (const auto &r : rows) {
    const qint64 rate = std::max<qint64>(0, std::llround(number(r.value("rate", Json())) * 1e6)); // millionths of a %
    weights.push_back(rate);
    fromRates += qint64((Big(rate) * net * 2 + 100000000) / 200000000);
  }
  const qint64 total = inv.value("total_taxes_and_charges", Json()).is_number() ? centsOf(inv["total_taxes_and_charges"])
                                                                                : fromRates;
  const bool anyWeight = net > 0 && std::any_of(weights.begin(), weights.end(), [](qint64 w) { return w > 0; });
  if (!anyWeight) std::fill(weights.begin(), weights.end(), qint64(1));
  std::vector<qint64> amounts = books::allocate(total, weights);
  // Rows that carry the amount the sale charged ("tax_amount") are booked as sent.
  bool charged = true;
  for (const auto &r : rows) charged = charged && r.is_object() && r.value("tax_amount", Json()).is_number();
  if (charged)
    for (size_t k = 0; k < rows.size(); ++k) amounts[k] = centsOf(rows[k]["tax_amount"]);
  const std::string invName = qs(inv.value("name", Json())).toStdString();
  Json out = Json::array();
  for (size_t k = 0; k < rows.size(); ++k) {
    const Json &r = rows[k];
    const Json head = r.value("accountHead", r.value("account_head", r.value("description", Json())));
    out.push_back(Json{{"id", invName + "-TAX-" + std::to_string(k + 1)}, {"taxId", nullptr}, {"invoiceId", invName},
                       {"accountHead", head}, {"isPercent", true}, {"taxAmount", dollars(amounts[k])},
                       {"rate", r.value("rate", Json())}, {"charge_type", r.value("charge_type", Json())},
                       {"description", r.value("description", Json())}, {"createdAt", inv.value("creation", Json())},
                       {"updatedAt", inv.value("creation", Json())}});
  }
  inv["taxes"] = out;
}

// The tables a return is booked by: those this back office serves the terminal (tax definitions, assignments,
// item groups, the catalogue) and the invoice's warehouse (its id, else the one its warehouse name names).
books::Tables returnTables(const Data &d, const Json &inv) {
  books::Tables t;
  t.taxes = d.fixture("taxes");
  t.assignments = d.fixture("tax_assignments");
  t.itemGroups = d.itemGroups;
  t.item = [&d](const std::string &code) { return findItem(d, QString::fromStdString(code)); };
  t.warehouseId = inv.value("warehouse_id", Json());
  if (t.warehouseId.is_null() || t.warehouseId == Json("")) {
    const Json named = inv.value("set_warehouse", inv.value("warehouse", Json()));
    if (const Json *w = named.is_string() ? findBy(d.fixture("warehouses"), "name", qs(named)) : nullptr)
      t.warehouseId = w->value("id", Json());
  }
  return t;
}

// The tax rule the terminal also applies offline: assignments by item group and warehouse, three levels.
Json calculateTaxes(const Data &d, const Json &request) {
  const Json &taxes = d.fixture("taxes");
  const Json &assignments = d.fixture("tax_assignments");
  const std::string warehouse = request.value("warehouse_id", std::string());
  Json merged = Json::array();
  Json perLine = Json::array();
  for (const auto &line : request.value("cart_items", Json::array())) {
    const QString code = qs(line.value("id", Json()));
    const Json *item = findItem(d, code);
    if (!item) continue;
    std::string groupId;
    for (const auto &g : d.itemGroups)
      if (g.value("name", std::string()) == item->value("item_group", std::string())) groupId = g.value("id", std::string());
    Json chosen = Json::array();
    for (const auto &a : assignments) {
      const Json groups = a.value("itemGroupIds", Json::array());
      const Json places = a.value("provinceIds", Json::array());
      const bool groupOk = groups.empty() || std::find(groups.begin(), groups.end(), Json(groupId)) != groups.end();
      const bool placeOk = places.empty() || std::find(places.begin(), places.end(), Json(warehouse)) != places.end();
      if (!groupOk || !placeOk) continue;
      for (const auto &taxId : a.value("taxIds", Json::array())) {
        for (const auto &t : taxes) {
          if (t.value("id", Json()) != taxId) continue;
          if (!t.value("status", false)) break;
          bool dup = false;
          for (const auto &c : chosen) dup = dup || c["id"] == t["id"];
          if (!dup) chosen.push_back(t);
          break;
        }
      }
    }
    const double subTotal = number(line.value("subTotal", Json()));
    double running = 0;
    Json applied = Json::array();
    for (int level = 1; level <= 3; ++level) {
      const double base = subTotal + running;
      for (const auto &t : chosen) {
        if (t.value("taxLevel", 0) != level) continue;
        const double amount = t.value("isPercentType", false) ? cents(base * t.value("value", 0) * 0.01)
                                                               : double(t.value("value", 0));
        running += amount;
        // The applied copy carries taxAmount right after taxLevel, where the tax record writes it.
        Json copy = Json::object();
        for (auto it = t.begin(); it != t.end(); ++it) {
          if (it.key() == "taxAmount") continue;
          copy[it.key()] = it.value();
          if (it.key() == "taxLevel") copy["taxAmount"] = amount;
        }
        if (!copy.contains("taxAmount")) copy["taxAmount"] = amount;
        applied.push_back(copy);
        bool found = false;
        for (auto &m : merged)
          if (m["id"] == t["id"]) {
            m["taxAmount"] = m["taxAmount"].get<double>() + amount;
            found = true;
          }
        if (!found) merged.push_back(copy);
      }
    }
    perLine.push_back({{"id", code.toStdString()}, {"subTotal", cents(subTotal + running)},
                       {"itemId", code.toStdString()}, {"subTotalWithoutTax", subTotal},
                       {"totalTax", cents(running)}, {"taxes", applied}});
  }
  for (auto &m : merged) m["taxAmount"] = cents(m["taxAmount"].get<double>());
  return Json{{"statusCode", 200}, {"message", "Taxes calculated"}, {"result", merged}, {"taxAppliedResult", perLine}};
}

} // namespace

void registerInvoiceRoutes(BackOffice &office, Data &data) {
  [[maybe_unused]] BackOffice *bo = &office;
  [[maybe_unused]] Data *d = &data;

  office.route("INVOICE", "POST", "invoices/taxes/calculate", [d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object() || !(*body)["cart_items"].is_array())
      return messageReply(400, "cart_items is required");
    return jsonReply(calculateTaxes(*d, *body));
  });
  office.route("INVOICE", "POST", "invoices", [bo, d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object()) return messageReply(400, "Invalid request body");
    const Json items = body->value("items", Json());
    if (!items.is_array() || items.empty()) return messageReply(422, "An invoice needs at least one item");
    // A repeated client_reference names an invoice already made: it is not made twice.
    const Json reference = body->value("client_reference", Json());
    if (reference.is_string() && !reference.get<std::string>().empty())
      for (const auto &existing : invoices(*bo, *d))
        if (existing.value("client_reference", Json()) == reference) {
          Json held = existing;
          if (held.contains("payments")) held["payments"] = paymentsWithout(held["payments"], *bo, "duplicatePaymentsWithout");
          return jsonReply(Json{{"statusCode", 409}, {"message", "Duplicate invoice"}, {"client_reference", reference},
                                {"name", existing["name"]}, {"result", held}},
                           409);
        }
    Json inv = *body;
    const std::string offlineName = qs(body->value("name", Json())).toStdString();
    inv["offline_name"] = offlineName.empty() ? Json() : Json(offlineName);
    inv["name"] = QString("ACC-PSINV-2026-%1").arg(invoices(*bo, *d).size() + 1, 5, 10, QChar('0')).toStdString();
    inv["id"] = inv["name"];
    inv["creation"] = nowIso();
    inv["modified"] = inv["creation"];
    const QDateTime storeTime = storeNow();
    if (!inv.contains("posting_date")) inv["posting_date"] = storeTime.toString("yyyy-MM-dd").toStdString();
    if (!inv.contains("posting_time")) inv["posting_time"] = storeTime.toString("HH:mm:ss").toStdString();
    inv["formatted_date"] = storeTime.toString("MMM d, yyyy").toStdString();
    inv["status"] = "Paid";
    if (!inv.contains("total_qty")) {
      double q = 0;
      for (const auto &i : items) q += number(i.value("qty", Json()));
      inv["total_qty"] = q;
    }
    if (!inv.contains("title")) inv["title"] = inv.value("customer_name", Json("Walk-in Customer"));
    // The sale belongs to its invoice's store (the name it sends, else the one its store id names): the
    // invoice list of another store never shows it.
    if (!inv.contains("warehouse")) inv["warehouse"] = invoiceStoreName(inv, *d);
    if (!inv.contains("containsDeliveryReceipt")) inv["containsDeliveryReceipt"] = false;
    if (!inv.contains("deposit")) inv["deposit"] = 0.0;
    books::nameRows(inv["items"]);
    workOutPostedInvoice(inv, *d);
    invoices(*bo, *d).push_back(inv);
    double cashTaken = 0;
    for (const auto &p : inv.value("payments", Json::array()))
      if (p.is_object() && isCashMode(*d, p.value("mode_of_payment", Json()), p.value("mode_of_payment_id", Json())))
        cashTaken += number(p.value("amount", Json()));
    bookCounterCash(*bo, *d, cashTaken);
    return jsonReply(okBody(inv, "Invoice created successfully"));
  });
  office.route("INVOICE", "GET", "invoices", [bo, d](Request &r) {
    const QString warehouse = r.q("warehouse");
    const QString search = r.q("search");
    const QString from = r.q("start_date");
    const QString to = r.q("end_date");
    const QString customer = r.q("customer_id");
    const int limit = std::clamp(intQuery(r, "limit", 20), 1, 1000);
    Json rows = Json::array();
    const Json &all = invoices(*bo, *d);
    for (auto it = all.rbegin(); it != all.rend() && int(rows.size()) < limit; ++it) {
      const Json &inv = *it;
      // A store's list holds that store's sales only: a sale of no store is in no store's list.
      if (!warehouse.isEmpty() && warehouse != "null" &&
          (!inv.value("warehouse", Json()).is_string() || qs(inv["warehouse"]) != warehouse))
        continue;
      if (!search.isEmpty() && !qs(inv["name"]).contains(search, Qt::CaseInsensitive)) continue;
      const QString date = qs(inv.value("posting_date", Json())).left(10);
      if (!from.isEmpty() && from != "null" && date < from.left(10)) continue;
      if (!to.isEmpty() && to != "null" && date > to.left(10)) continue;
      if (!customer.isEmpty() && qs(inv.value("customer", Json())) != customer) continue;
      rows.push_back(invoiceRow(inv));
    }
    return jsonReply(okBody(rows));
  });
  office.route("INVOICE", "GET", "invoices/*/mobile", [bo, d](Request &r) {
    const Json *inv = findInvoice(*bo, *d, r.param(0));
    if (!inv) return messageReply(404, "Invoice not found");
    Json data = mobileInvoice(*inv);
    data["payments"] = paymentsWithout(data["payments"], *bo, "invoicePaymentsWithout");
    Json customer = Json{{"customer_name", inv->value("customer_name", Json("Walk-in Customer"))},
                         {"email_id", nullptr}, {"mobile_no", nullptr}};
    if (const Json *c = findCustomer(*bo, *d, qs(inv->value("customer", Json())))) {
      customer["customer_name"] = fullName(*c);
      customer["email_id"] = c->value("email_id", Json());
      customer["mobile_no"] = c->value("mobile_no", Json());
    }
    return jsonReply(Json{{"statusCode", 200}, {"data", data}, {"customer", customer}});
  });
  office.route("INVOICE", "GET", "invoices/*/payments", [bo, d](Request &r) {
    const Json *inv = findInvoice(*bo, *d, r.param(0));
    if (!inv) return messageReply(404, "Invoice not found");
    // Each payment carries the stored terminal reply posted for it through /transaction: each card record on the
    // payment of its own mode, a payment refunded on two cards of one mode split in two.
    const Json payments = books::paymentsWithRecords(inv->value("payments", Json::array()),
                                                     recordsOf(*bo, qs(inv->value("name", Json()))));
    return jsonReply(okBody(paymentsWithout(payments, *bo, "paymentsListWithout")));
  });
  office.route("INVOICE", "POST", "invoices/*/transaction", [bo, d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object()) return messageReply(400, "Invalid request body");
    const Json *invoice = findInvoice(*bo, *d, r.param(0));
    if (!invoice) return messageReply(404, "Invoice not found");
    // A return books a card or cash record only on a payment of its mode: one it paid nothing back to is refused.
    // Cash may hand back any mode's money (a card's share its card would not take), as a refund's cash row may:
    // a cash record is taken on a return that paid anything back.
    const Json recordMode = body->value("mode_of_payment_id", Json());
    Json recordModeName = nullptr;
    for (const auto &m : d->fixture("modes_of_payment"))
      if (m.value("id", Json()) == recordMode) recordModeName = m.value("name", Json());
    const bool cashRecord = isCashMode(*d, recordModeName, recordMode) &&
                            invoice->value("payments", Json::array()).is_array() &&
                            !invoice->value("payments", Json::array()).empty();
    if (number(invoice->value("is_return", Json(0))) != 0 && !cashRecord && !books::modeLeft(*invoice, recordMode))
      return messageReply(422, "This return paid nothing back to that payment mode");
    Json t = *body;
    t["invoice"] = r.param(0).toStdString();
    // The same record sent again (its answer lost) is the record already held: a repeat is told by its whole
    // body (mode, details with their time, device), as a cash record carries nothing else to tell it by.
    Json &held = stateList(*bo, "paymentTransactions");
    for (const auto &existing : held)
      if (existing == t) return jsonReply(okBody(t, "Transaction details already recorded"));
    held.push_back(t);
    return jsonReply(okBody(t, "Transaction details updated"));
  });
  office.route("INVOICE", "POST", "invoices/*/refund", [bo, d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object()) return messageReply(400, "Invalid request body");
    Json *original = findInvoice(*bo, *d, r.param(0));
    if (!original) return messageReply(404, "Invoice not found");
    // A repeated client_reference is answered with the first refund's result: nothing is refunded twice.
    const Json reference = body->value("client_reference", Json());
    const bool referenced = reference.is_string() && !reference.get<std::string>().empty();
    if (referenced) {
      const Json first = stateMap(*bo, "refundReferences").value(reference.get<std::string>(), Json());
      if (!first.is_null())
        return jsonReply(Json{{"statusCode", 409}, {"message", "Duplicate refund"}, {"client_reference", reference},
                              {"result", first}},
                         409);
    }
    // Each item takes back units of the invoice row it names (else of its item's rows in order), and pays back
    // that row's part of the invoice in proportion: the rule the terminal pays it back by, told from the tables
    // this back office serves the terminal, so the invoice's refunds add up to its grand total.
    const books::Taking taking = books::takeRows(*original, body->value("refund_items", Json::array()));
    if (!taking.error.empty()) return messageReply(422, QString::fromStdString(taking.error));
    Json sold = original->value("items", Json::array());
    const books::PaidInvoice paid = books::paidLines(*original, books::lineFacts(*original, returnTables(*d, *original)));
    const books::Booking booking = books::book(paid, taking.taken);
    const qint64 merchandise = booking.amount, discountBack = booking.discount, depositsBack = booking.deposits,
                 rewardBack = booking.reward, totalCents = booking.total;
    Json items = Json::array();
    for (const books::ReturnedLine &l : booking.lines) {
      Json &i = sold[l.row];
      const qint64 done = books::millionthsOf(i.value("refunded_item_qty", Json(0))).value_or(0);
      i["refunded_item_qty"] = books::quantityJson(done + l.units);
      const double rate = number(i.value("rate", i.value("base_amount", Json())));
      items.push_back({{"item_code", i.value("item_code", Json())}, {"item_name", i.value("item_name", Json())},
                       {"name", i.value("name", i.value("item_name", Json()))},
                       {"item_group", i.value("item_group", Json())}, {"catalog_sku", i.value("catalog_sku", Json())},
                       {"qty", books::quantityJson(-l.units)}, {"rate", rate},
                       {"base_amount", i.value("base_amount", Json(rate))},
                       {"price_list_rate", i.value("price_list_rate", Json(rate))}, {"amount", paidBack(l.amount)},
                       {"net_amount", paidBack(l.amount)}});
    }
    // The money back is never more than these units were paid, nor than what is left of the invoice.
    qint64 paidCents = 0;
    Json payments = Json::array();
    Json returnPayments = Json::array();
    for (const auto &p : body->value("payment_methods", Json::array())) {
      const qint64 c = centsOf(p.value("amount", Json()));
      if (c < 0) return messageReply(422, "A refund payment cannot be negative");
      paidCents += c;
      payments.push_back({{"modeOfPaymentId", p.value("modeOfPaymentId", Json())}, {"amount", dollars(c)},
                          {"status", "success"}});
      Json mode = nullptr;
      for (const auto &m : d->fixture("modes_of_payment"))
        if (m.value("id", Json()) == p.value("modeOfPaymentId", Json())) mode = m.value("name", Json());
      returnPayments.push_back({{"mode_of_payment_id", p.value("modeOfPaymentId", Json())}, {"mode_of_payment", mode},
                                {"amount", paidBack(c)}});
    }
    if (paidCents > totalCents) return messageReply(422, "The refund is more than these items were paid");
    // No mode gets back more than it paid less what went back to it; cash may hand back any mode's money (a card
    // the terminal cannot refund goes back in cash), a mode the invoice was not paid with nothing.
    std::vector<std::pair<Json, qint64>> perMode;
    for (const auto &p : body->value("payment_methods", Json::array())) {
      const Json mode = p.value("modeOfPaymentId", Json());
      auto it = std::find_if(perMode.begin(), perMode.end(), [&mode](const auto &m) { return m.first == mode; });
      if (it == perMode.end()) perMode.push_back({mode, centsOf(p.value("amount", Json()))});
      else it->second += centsOf(p.value("amount", Json()));
    }
    for (const auto &[mode, cents] : perMode) {
      Json name = mode;
      for (const auto &m : d->fixture("modes_of_payment"))
        if (m.value("id", Json()) == mode) name = m.value("name", Json());
      if (cents <= 0 || isCashMode(*d, name, mode)) continue;
      const std::optional<qint64> left = books::modeLeft(*original, mode);
      if (!left) return messageReply(422, qs(name) + " paid nothing on this invoice");
      if (cents > *left)
        return messageReply(422, QStringLiteral("The refund gives %1 $%2, more than it paid less what went back to it ($%3)")
                                     .arg(qs(name), amountText(cents), amountText(*left)));
    }
    qint64 cashBackCents = 0;
    for (const auto &p : returnPayments)
      if (isCashMode(*d, p.value("mode_of_payment", Json()), p.value("mode_of_payment_id", Json())))
        cashBackCents -= centsOf(p.value("amount", Json()));
    const qint64 earlier = original->value("refunded_amount_cents", qint64(0));
    const Json grand = original->value("grand_total", Json());
    if (grand.is_number() && paidCents > centsOf(grand) - earlier)
      return messageReply(422, "The refund is more than what is left of the invoice");
    (*original)["items"] = sold;
    (*original)["refunded_amount_cents"] = earlier + paidCents;
    books::noteRefunded(*original, body->value("payment_methods", Json::array()));
    bookCounterCash(*bo, *d, paidBack(cashBackCents));
    Json ret = Json::object();
    ret["name"] = QString("ACC-PSINV-2026-%1").arg(invoices(*bo, *d).size() + 1, 5, 10, QChar('0')).toStdString();
    ret["id"] = ret["name"];
    ret["is_return"] = 1;
    ret["return_against"] = r.param(0).toStdString();
    const QDateTime storeTime = storeNow();
    ret["posting_date"] = storeTime.toString("yyyy-MM-dd").toStdString();
    ret["posting_time"] = storeTime.toString("HH:mm:ss").toStdString();
    ret["creation"] = nowIso();
    ret["modified"] = ret["creation"];
    ret["formatted_date"] = storeTime.toString("MMM d, yyyy").toStdString();
    ret["title"] = original->value("title", Json());
    ret["customer"] = original->value("customer", Json());
    ret["customer_name"] = original->value("customer_name", Json());
    ret["warehouse"] = original->value("warehouse", Json());
    ret["company"] = original->value("company", Json());
    ret["total_qty"] = [&] {
      qint64 q = 0;
      for (const books::ReturnedLine &l : booking.lines) q -= l.units;
      return books::quantityJson(q);
    }();
    ret["total"] = paidBack(merchandise);
    ret["base_total"] = paidBack(merchandise - discountBack);
    ret["net_total"] = ret["base_total"];
    ret["discount_amount"] = paidBack(discountBack);
    ret["reward_redeem_amount"] = paidBack(rewardBack);
    ret["reward_redeem_id"] = nullptr;
    Json taxRows = Json::array();
    qint64 taxesBack = 0;
    for (size_t t = 0; t < paid.taxRows.size(); ++t) {
      Json row = paid.taxRows[t].is_object() ? paid.taxRows[t] : Json::object();
      row["taxAmount"] = paidBack(booking.taxes[t]);
      row["invoiceId"] = ret["name"];
      taxesBack += booking.taxes[t];
      taxRows.push_back(row);
    }
    ret["taxes"] = taxRows;
    ret["total_taxes_and_charges"] = paidBack(taxesBack);
    ret["all_deposits"] = paidBack(depositsBack);
    ret["deposit"] = ret["all_deposits"];
    ret["grand_total"] = paidBack(totalCents);
    ret["rounded_total"] = ret["grand_total"];
    ret["paid_amount"] = paidBack(paidCents);
    ret["items"] = items;
    ret["payments"] = returnPayments;
    ret["containsDeliveryReceipt"] = false;
    ret["status"] = "Return";
    if (referenced) ret["client_reference"] = reference;
    Json originalRow = invoiceRow(*original);
    originalRow["id"] = original->value("id", original->value("name", Json()));
    originalRow["payment_transaction_id"] = original->value("payment_transaction_id", Json());
    // The refund invoice as the list shows it, and the whole return invoice for its receipt.
    Json refundInvoice = mobileInvoice(ret);
    const Json listRow = invoiceRow(ret);
    for (auto it = listRow.begin(); it != listRow.end(); ++it)
      if (!refundInvoice.contains(it.key())) refundInvoice[it.key()] = it.value();
    refundInvoice["id"] = ret["id"];
    refundInvoice["return_against"] = ret["return_against"];
    invoices(*bo, *d).push_back(ret);
    // A back office that answers other payment rows than it was sent (the setting "refundPaymentResults": the
    // rows to answer with, in the reply's form), booking the rows sent all the same.
    const Json answered = bo->settings().value("refundPaymentResults", Json());
    const Json result{{"originalInvoice", originalRow}, {"invoice", refundInvoice},
                      {"invoicePaymentResults", answered.is_array() ? answered : payments}, {"invoice_items", items}};
    if (referenced) stateMap(*bo, "refundReferences")[reference.get<std::string>()] = result;
    return jsonReply(okBody(result, "Refund created successfully"));
  });
  office.route("INVOICE", "PUT", "sales-orders/*", [bo](Request &r) {
    if (r.param(0).isEmpty() || r.param(0) == "null") return messageReply(404, "Sales order not found");
    const auto body = r.json();
    if (!body || !body->is_object()) return messageReply(400, "Invalid request body");
    Json order = *body;
    order["name"] = r.param(0).toStdString();
    order["modified"] = nowIso();
    stateMap(*bo, "salesOrders")[r.param(0).toStdString()] = order;
    return jsonReply(okBody(Json{{"name", order["name"]}}, "Sales order updated"));
  });
  office.route("INVOICE", "PUT", "sales-orders/*/status", [bo](Request &r) {
    if (r.param(0).isEmpty() || r.param(0) == "null") return messageReply(404, "Sales order not found");
    const auto body = r.json();
    if (!body || !body->is_object()) return messageReply(400, "Invalid request body");
    Json &orders = stateMap(*bo, "salesOrders");
    Json &order = orders[r.param(0).toStdString()];
    if (!order.is_object()) order = Json{{"name", r.param(0).toStdString()}};
    order["status"] = body->value("mark_order_status", Json());
    order["skipped_item_codes"] = body->value("skipped_item_codes", Json::array());
    return jsonReply(okBody(Json{{"name", order["name"]}, {"status", order["status"]}}, "Order status updated"));
  });
}

} // namespace fbo
