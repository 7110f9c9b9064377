#include "app/controller/sales_controller/sales_controller.h"
#include "core/log.h"
#include "core/json.h"

#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/sales_dialogs.h"
#include "app/model/cart_model/cart_fields.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/sale/cart/cart_totals.h"
#include "core/sale/cart/cart_weight.h"
#include "core/sale/cart/discount_dialog.h"
#include "core/sale/cents.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/taxes/tax_hive_storage.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/sale_replies.h"

#include <QTimer>
#include <QDebug>
#include <QPointer>
#include <QSet>
#include <cmath>

using sale::Cents;

namespace {

void saleToast(const QString &message, const QString &title, const QString &kind) {
  if (Notifier *n = Notifier::instance()) n->showToast(message, title, kind);
  else qCDebug(lcSale).noquote() << title << ":" << message;
}

// A session value as text, std::nullopt when absent or not a text.
std::optional<QString> sessionText(const char *key) {
  const Json v = dataStorages().read(QString::fromUtf8(key));
  if (!v.is_string()) return std::nullopt;
  return json::toQ(v.get<std::string>());
}

QString warehouseIdText() {
  const auto store = getSavedWareHouse();
  return store ? store->id.value_or(QString()) : QString();
}

// Values taken into a stored line must stay readable by the line reader.
Json textOrNull(const Json &v) {
  if (v.is_string() || v.is_null()) return v;
  if (v.is_number() || v.is_boolean()) return Json(v.dump());
  return Json();
}

std::optional<double> realOf(const Json &v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    try {
      const double d = money::convertToDouble(v);
      if (std::isfinite(d)) return d;
    } catch (const std::exception &) {
    }
  }
  return std::nullopt;
}

Json realOrNull(const Json &v) {
  const auto d = realOf(v);
  return d ? Json(*d) : Json();
}

double realOr(const Json &v, double fallback) { return realOf(v).value_or(fallback); }

// The number coercion of a price: a number, or a text read as a number (NaN otherwise, never stored).
double priceOf(const Json &v) {
  if (v.is_number()) return v.get<double>();
  try {
    return money::convertToDouble(v);
  } catch (const std::exception &) {
    return std::nan("");
  }
}

// A cart line as the sale core sees it: each number the decimal it was written as. A value that is not a
// number throws sale::LineError naming it.
sale::CartLine coreLine(const ProductItem &l) {
  sale::CartLine c;
  c.qty = sale::decimal(l.qty, "a line's qty");
  c.listRate = sale::decimal(l.base_price_list_rate.value_or(0.0), "a line's base_price_list_rate");
  c.unitDiscount = sale::decimal(l.discount_amount.value_or(0.0), "a line's discount_amount");
  c.discountPercent = sale::decimal(l.discount_percentage.value_or(0.0), "a line's discount_percentage");
  c.promotionRate = SalesController::promotionalPrice(l);
  c.weightPerUnit = sale::decimal(l.total_weight.value_or(0.0), "a line's total_weight");
  c.depositPerUnit = sale::decimal(l.deposit.value_or(0.0), "a line's deposit");
  return c;
}

// A weight in grams as an exact decimal: not a number weighs nothing; a weight too large to work out weighs
// more than any limit.
money::Decimal gramsOf(double grams) {
  try {
    return money::decimalOf(grams).value_or(money::Decimal{});
  } catch (const money::OutOfRange &) {
    return money::Decimal::whole(grams > 0 ? 1'000'000'000'000LL : 0);
  }
}

// The weight of a line alone (quantity and weight per unit); a value that is not a number weighs nothing.
sale::CartLine weightLine(double qty, double weightPerUnit) {
  sale::CartLine c;
  c.qty = gramsOf(qty);
  c.weightPerUnit = gramsOf(weightPerUnit);
  return c;
}

QList<sale::CartLine> weightLines(const QList<ProductItem> &lines) {
  QList<sale::CartLine> out;
  out.reserve(lines.size());
  for (const auto &l : lines) out.append(weightLine(l.qty, l.total_weight.value_or(0.0)));
  return out;
}

// The weight of written line maps (quantity and weight per unit), in grams to the cent.
double weightOfMaps(const Json &items) {
  QList<sale::CartLine> lines;
  for (const auto &m : items) lines.append(weightLine(realOr(json::at(m, "qty"), 0.0), realOr(json::at(m, "total_weight"), 0.0)));
  return money::fromCents(sale::cartWeight(lines));
}

// The weight one unit of an item adds to the cart (its "equivalent_to"; 0 when absent).
double itemWeight(const Json &item) { return realOr(json::at(item, "equivalent_to"), 0.0); }

// Restores a value when the scope ends (busy flags, pending weights), whatever way it ends.
template <class F> struct OnExit {
  F f;
  ~OnExit() { f(); }
};
template <class F> OnExit(F) -> OnExit<F>;

// The quantity of this line in the stored cart; 0 without a stored cart. Throws when the stored cart has no
// such line.
double storedLineQty(const TotalCartData *stored, const ProductItem &line) {
  if (!stored) return 0;
  for (const auto &l : stored->items)
    if (l.sameLine(line)) return l.qty;
  throw std::invalid_argument("The line is not in the cart.");
}

} // namespace

static SalesDialogs *g_salesDialogs = nullptr;
SalesDialogs *SalesDialogs::instance() { return g_salesDialogs; }
void SalesDialogs::setInstance(SalesDialogs *dialogs) { g_salesDialogs = dialogs; }

SalesController::SalesController(QObject *parent) : QObject(parent) {
  // The local cart store writes an empty document with this record's writer.
  NetworkRepository::setEmptyCartDocument([] { return TotalCartData(QList<ProductItem>(), 0.0).toJson(); });
  TaxHiveStorage::registerAsOfflineEngine();
}

SalesController::~SalesController() = default;

Json SalesController::fixedTaxRows() {
  auto row = [](const char *head, double rate, const char *description) {
    Json r = Json::object();
    r["account_head"] = head;
    r["rate"] = rate;
    r["charge_type"] = "On Net Total";
    r["description"] = description;
    return r;
  };
  return Json::array({row("CANADA HST  5% - Q", 5.0, "CANADA HST  5%"),
                      row("ONTRIO TAX RATE 8% - Q", 8.0, "ONTRIO TAX RATE 8%")});
}

TotalCartData *SalesController::document() const { return activeCartData.value().data.get(); }

void SalesController::setLines(QList<ProductItem> lines) {
  if (TotalCartData *doc = document()) doc->items = lines;
  activeCartItems.set(std::move(lines));
}

double SalesController::cartWeight() const {
  return money::fromCents(sale::cartWeight(weightLines(activeCartItems.value())));
}

bool SalesController::fitsWeightLimit(double extraWeight) const {
  return fitsWeightLimitExact(gramsOf(extraWeight));
}

bool SalesController::fitsWeightLimitExact(const money::Decimal &extraWeight) const {
  try {
    return sale::fitsWeightLimit(sale::cartWeight(weightLines(activeCartItems.value())), extraWeight);
  } catch (const sale::LineError &) {
    return false;
  }
}

void SalesController::updateNetWeight() {
  if (TotalCartData *doc = document()) doc->total_net_weight = cartWeight();
}

void SalesController::notifyCart() {
  activeCartData.refresh();
  storedCartData.refresh();
  Q_EMIT changed();
}

bool SalesController::storeable(const Json &doc, const QString &title) const {
  if (cart_fields::allFinite(doc)) return true;
  saleToast(QStringLiteral("The cart holds an amount that is not a number; it was not saved."), title,
        QStringLiteral("error"));
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// Cart lifecycle

Json SalesController::formatCartItem(const Json &given) const {
  const Json &code = json::at(given, "item_code");
  const Json &label = json::at(given, "price_label");
  const std::optional<QString> givenLabel =
      label.is_string() ? std::optional<QString>(json::toQ(label.get<std::string>())) : std::nullopt;
  Json rec;
  for (const auto &item : scannedItems.value()) {
    if (code.is_string() && item.itemCodeText() == json::toQ(code.get<std::string>())) {
      rec = item.toJson();
      break;
    }
  }
  const Json mrp(latestSetMrp);
  Json m = Json::object();
  m["description"] = textOrNull(json::at(rec, "description"));
  m["uom"] = textOrNull(json::at(rec, "stock_uom"));
  m["name"] = textOrNull(json::at(rec, "name"));
  for (const char *key : {"catalog_sku", "supplier_sku", "item_name", "item_code", "item_group"})
    m[key] = textOrNull(json::at(rec, key));
  m["selling_price"] = mrp;
  m["price_list_rate"] = mrp;
  m["stock_qty"] = realOrNull(json::at(rec, "actual_qty"));
  m["image"] = textOrNull(json::at(rec, "image"));
  m["qty"] = 1.0;
  m["rate"] = mrp;
  m["deposit"] = realOrNull(json::at(rec, "deposit"));
  m["amount"] = mrp;
  m["base_amount"] = mrp;
  m["discount"] = Json();
  m["discount_amount"] = 0.0;
  m["base_price_list_rate"] = mrp;
  m["conversion_factor"] = 1;
  m["weight_per_unit"] = realOr(json::at(rec, "net_weight"), 0.0);
  m["total_weight"] = realOr(json::at(rec, "equivalent_to"), 0.0);
  Json batch = code.is_string() ? getSavedBatchNumber(json::toQ(code.get<std::string>())) : Json();
  m["batch_no"] = batch.is_null() ? Json("") : textOrNull(batch);
  if (const TotalCartData *doc = document()) {
    for (const auto &line : doc->items) {
      if (code.is_string() && line.item_code && *line.item_code == json::toQ(code.get<std::string>()) &&
          line.price_label == givenLabel) {
        const Json written = line.toJson();
        for (const auto &[k, v] : written.items()) m[k] = v;
        break;
      }
    }
  }
  for (const auto &[k, v] : given.items()) m[k] = v;
  return m;
}

QCoro::Task<void> SalesController::getCartData(QObject *context) {
  const Json stored = co_await NetworkRepository::getCart(context);
  GetAllCartDataModel model;
  try {
    model = GetAllCartDataModel::fromJson(Json{{"data", stored.is_object() ? stored : Json::object()}});
  } catch (const RecordReadError &e) {
    saleToast(QString::fromUtf8(e.what()), QStringLiteral("Error"), QStringLiteral("error"));
    throw;
  }
  TotalCartData &doc = *model.data;
  const Json discounted = dataStorages().read(QStringLiteral("discountedBasePrice"));
  const bool noDiscountedPrices = discounted.is_null() || (discounted.is_array() && discounted.empty());
  auto sessionReal = [](const char *key) -> std::optional<double> {
    const Json v = dataStorages().read(QString::fromUtf8(key));
    return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
  };
  const std::optional<QString> customerName = sessionText("customer_name");
  QList<ProductItem> lines;
  for (const auto &line : doc.items) {
    ProductItem copy = line;
    DiscountData snap;
    snap.itemCode = line.item_code;
    snap.basePrice = line.base_amount;
    snap.discountBasePrice = noDiscountedPrices ? Json(0) : Json(line.amount);
    snap.subtotal = sessionReal("subTotal");
    snap.invoiceDiscount = sessionReal("invoiceDiscount");
    snap.totalTax = sessionReal("totalTax");
    snap.finalTotal = sessionReal("totalAmount");
    snap.cartName = sessionText("cartName");
    snap.createdAt = sessionText("createdAt");
    snap.cartId = sessionText("cartId");
    copy.discountData = snap;
    // The totals run sets these again.
    copy.product_discount_amount.reset();
    copy.invoice_discount_amount.reset();
    copy.amount_with_invoice_discount.reset();
    lines.append(copy);
  }
  doc.customer_name = customerName.value_or(QString());
  if (customerName) selectedCustomerName = *customerName == QLatin1String("guest") ? QString() : *customerName;
  doc.items = lines;
  activeCartData.set(model);
  activeCartItems.set(lines);
  storedCartData.set(model); // the same document
  calctotalDiscountedAmount();
  refreshallAmounts(QStringLiteral("getCartData()"));
  calcdialogDiscount();
  calcDialogTotalAmount();
  Q_EMIT changed();
}

QCoro::Task<void> SalesController::createCart(QObject *context, QString itemCode, Json catalogSku, Json deposit,
                                              Json price, Json supplierSku, Json upc, Json priceLabel) {
  const double unit = priceOf(price);
  const Json depositReal = realOf(deposit) ? Json(money::round2(*realOf(deposit))) : Json();
  Json given = Json::object();
  given["item_code"] = json::toStd(itemCode);
  given["upc"] = textOrNull(upc);
  given["catalog_sku"] = textOrNull(catalogSku);
  given["supplier_sku"] = textOrNull(supplierSku);
  given["qty"] = 1.0;
  given["rate"] = unit;
  given["deposit"] = depositReal;
  given["base_amount"] = unit;
  given["discount"] = Json();
  if (priceLabel.is_string()) given["price_label"] = priceLabel;
  const Json line = formatCartItem(given);
  const QString name = sessionText("customer_name").value_or(QString());

  Json doc = Json::object();
  doc["customer"] = textOrNull(dataStorages().read(QStringLiteral("customer")));
  doc["customer_name"] = json::toStd(name);
  doc["deposit"] = depositReal;
  doc["total_net_weight"] = weightOfMaps(Json::array({line}));
  doc["base_amount"] = 0.0;
  doc["base_total"] = 0.0;
  doc["total_taxes_and_charges"] = 0.0;
  doc["discount_amount"] = 0.0;
  doc["items"] = Json::array({line});
  doc["taxes"] = fixedTaxRows();
  if (storeable(doc, QStringLiteral("Create Cart Error"))) co_await NetworkRepository::createCart(context, doc);

  discountInputController = QString();
  selectedCustomerName = name == QLatin1String("guest") ? QString() : name;
  co_await getCartData(context);
  saleToast(QStringLiteral("Cart has been created successfully."), QStringLiteral("Cart"), QStringLiteral("success"));
  quantityController = QStringLiteral("1");
}

QCoro::Task<void> SalesController::updateCart(QObject *context, Json conversionFactor, Json description, bool inCart,
                                              QString itemCode, Json sellingPrice, Json itemName, Json uom,
                                              Json catalogSku, Json upc, Json deposit, Json priceLabel) {
  const TotalCartData *current = document();
  if (!current) throw std::logic_error("There is no cart to update.");
  QList<Json> cartItemMaps;
  for (const auto &l : activeCartItems.value()) cartItemMaps.append(l.toJson());
  if (!inCart) {
    Json given = Json::object();
    given["item_code"] = json::toStd(itemCode);
    given["selling_price"] = sellingPrice;
    given["catalog_sku"] = textOrNull(catalogSku);
    given["supplier_sku"] = Json();
    given["qty"] = 1.0;
    given["rate"] = priceOf(sellingPrice);
    given["item_name"] = textOrNull(itemName);
    given["description"] = textOrNull(description);
    given["deposit"] = realOf(deposit) ? Json(money::round2(*realOf(deposit))) : Json();
    given["uom"] = textOrNull(uom);
    given["conversion_factor"] = conversionFactor.is_number() ? conversionFactor : Json(1);
    given["upc"] = textOrNull(upc);
    if (priceLabel.is_string()) given["price_label"] = priceLabel;
    cartItemMaps.append(formatCartItem(given));
  }
  Json items = Json::array();
  for (const auto &m : cartItemMaps) items.push_back(formatCartItem(m));
  Json doc = current->toJson();
  doc["customer_name"] = textOrNull(dataStorages().read(QStringLiteral("customer_name")));
  doc["items"] = items;
  doc["taxes"] = fixedTaxRows();
  doc["total_net_weight"] = weightOfMaps(items);
  if (storeable(doc, QStringLiteral("Error"))) co_await NetworkRepository::updateCart(context, doc);
  co_await getCartData(context);
  quantityController = QStringLiteral("1");
  refreshallAmounts(QStringLiteral("updateCart()"));
}

QCoro::Task<void> SalesController::incrementCart(ProductItem line) {
  storedCartData.refresh();
  const TotalCartData *stored = storedCartData.value().data.get();
  const double q = storedLineQty(stored, line);
  line.base_amount += line.base_net_rate.value_or(0.0);
  line.qty = q + 1;
  QList<ProductItem> lines;
  if (const TotalCartData *doc = document())
    for (const auto &l : doc->items) lines.append(l.sameLine(line) ? line : l);
  setLines(lines);
  updateNetWeight();
  refreshallAmounts(QStringLiteral("incrementCart()"));
  saveCartInList();
  co_return;
}

void SalesController::decrementCart(ProductItem line) {
  const TotalCartData *stored = storedCartData.value().data.get();
  const double q = storedLineQty(stored, line);
  line.base_amount -= line.base_net_rate.value_or(0.0);
  line.qty = q - 1;
  QList<ProductItem> lines;
  if (const TotalCartData *doc = document())
    for (const auto &l : doc->items) lines.append(l.sameLine(line) ? line : l);
  setLines(lines);
  updateNetWeight();
  refreshallAmounts(QStringLiteral("decrementCart()"));
  saveCartInList();
}

QCoro::Task<void> SalesController::deleteCArt(QObject *context) {
  co_await NetworkRepository::deleteCart(context);
  setLines({});
  activeCartData.set(GetAllCartDataModel());
  clearDiscountsAndRewards();
  storedCartData.set(GetAllCartDataModel());
  notifyCart();
}

void SalesController::clearCartData() {
  setLines({});
  updateNetWeight();
  clearDiscountsAndRewards();
  notifyCart();
  refreshallAmounts(QStringLiteral("from clear cart"));
  saveCartInList();
  // The stored document loses its lines too, so a completed sale can never come back into the cart.
  Json changes = Json::object();
  changes["items"] = Json::array();
  changes["total_net_weight"] = 0.0;
  startTask(NetworkRepository::updateCart(nullptr, changes), "clear stored cart lines");
}

void SalesController::saveCartInList() {
  const int index = activeCartIndex.value();
  while (cartLineLists.size() <= index) cartLineLists.append(QList<ProductItem>());
  cartLineLists[index] = activeCartItems.value();
}

void SalesController::clearReward() {
  appliedReward = Json();
  rewardValue = 0.0;
  rewardType = QString();
  rewardDiscount = 0.0;
}

void SalesController::clearSelectedCustomer() {
  dataStorages().write(QStringLiteral("customer"), Json(""));
  dataStorages().write(QStringLiteral("customer_name"), Json("guest"));
  dataStorages().write(QStringLiteral("loyaltyTier"), Json(""));
  if (TotalCartData *doc = document()) {
    doc->customer_name = QStringLiteral("guest");
    doc->customer.reset();
  }
  isGuestCustomer = true;
  selectedCustomerName = QString();
  selectedCustomerTier = QString();
  selectedCustomer.set(std::nullopt);
  clearReward();
  notifyCart();
  refreshallAmounts(QStringLiteral("customer cleared"));
}

void SalesController::selectCustomer(const GetCustomerData &customer) {
  const QString tier = json::text(customer.loyalty_program_tier);
  dataStorages().write(QStringLiteral("customer"), Json(json::toStd(customer.id)));
  dataStorages().write(QStringLiteral("customer_name"), Json(json::toStd(customer.name)));
  // The tier as received: a customer without one leaves null under the key.
  dataStorages().write(QStringLiteral("loyaltyTier"), customer.loyalty_program_tier);
  if (TotalCartData *doc = document()) {
    doc->customer = customer.id;
    doc->customer_name = customer.name;
  }
  selectedCustomer.set(customer);
  selectedCustomerName = customer.name;
  selectedCustomerTier = tier;
  isGuestCustomer = false;
  clearReward();
  notifyCart();
  refreshallAmounts(QStringLiteral("customer changed"));
}

void SalesController::applyReward(const Json &reward) {
  double value = 0.0;
  try {
    const Json &amount = json::at(reward, "discount_amount");
    if (amount.is_number() || amount.is_string()) value = money::convertToDouble(amount);
  } catch (const money::NotANumber &) {
    value = 0.0;
  }
  if (!std::isfinite(value)) value = 0.0;
  appliedReward = reward;
  rewardType = json::text(json::at(reward, "discount_type"));
  rewardValue = value;
  refreshallAmounts(QStringLiteral("from reward discount dialog"));
}

void SalesController::removeReward() {
  clearReward();
  refreshallAmounts(QStringLiteral("from reward discount removal"));
}

void SalesController::clearDiscountsAndRewards() {
  discountInputController = QString();
  discountNotesController = QString();
  isDiscountPercent = false;
  clearReward();
  dialogDiscountAmounts.set({});
  dialogTotalAmount = 0.0;
  dialogDiscountValue = 0.0;
  if (TotalCartData *stored = storedCartData.value().data.get()) stored->additional_discount_percentage = 0.0;
  if (TotalCartData *doc = document()) doc->discount_amount = 0.0;
}

void SalesController::onSignOut() {
  // Runs still queued or waiting on the back office are outdated: none of them writes its totals.
  ++m_latestRun;
  activeCartData.set(GetAllCartDataModel());
  storedCartData.set(GetAllCartDataModel());
  activeCartItems.set({});
  scannedItems.set({});
  latestSetMrp = 0;
  quantityController = QStringLiteral("1");
  totalBaseAmount = 0.0;
  cartNames.set(QStringList{QStringLiteral("Default")});
  activeCartIndex = 0;
  cartLineLists = {QList<ProductItem>()};

  selectedCustomer.set(std::nullopt);
  selectedCustomerName = QString();
  selectedCustomerTier = QString();
  isGuestCustomer = true;

  clearDiscountsAndRewards();
  discountTypeIndex = 0;
  dialogProduct.set(std::nullopt);
  unitPriceController = QStringLiteral("0.0");
  totalPriceController = QStringLiteral("0.0");

  taxBreakdown = Json::array();
  m_taxRows.clear();
  totalTax = 0.0;
  taxState = TaxState::BackOffice;
  m_totals = sale::CartTotals();
  m_totalsError.clear();
  appliedPromotions.clear();
  m_promotionOfItem.clear();
  notifyCart();
}

// ---------------------------------------------------------------------------------------------------------
// Add-to-cart and quantity buttons

QCoro::Task<bool> SalesController::addItemToCart(QObject *context, MainItemData item, double price,
                                                 std::optional<QString> priceLabel) {
  const Json rec = item.toJson();
  const QString code = item.itemCodeText();
  if (!fitsWeightLimitExact(money::add(gramsOf(itemWeight(rec)), m_pendingAddWeight))) {
    if (SalesDialogs *d = SalesDialogs::instance()) d->showoverWeightCartDialog();
    else saleToast(QStringLiteral("This sale contains more than the allowed legal limit."),
               QStringLiteral("Purchasing Limit Exceeded"), QStringLiteral("error"));
    co_return false;
  }
  scannedItems.update([&](QList<MainItemData> &list) { list.append(item); });
  latestSetMrp = price;
  // Until the new line is in the lines, its weight counts as pending for other adds.
  const money::Decimal pending = gramsOf(itemWeight(rec));
  m_pendingAddWeight = money::add(m_pendingAddWeight, pending);
  bool pendingCounted = true;
  OnExit release{[&] {
    if (pendingCounted) m_pendingAddWeight = money::sub(m_pendingAddWeight, pending);
  }};
  const Json deposit = json::at(rec, "deposit");
  // A price label's line is named by the label and its place in the cart: two labels of one item (even two
  // alike) are two lines.
  Json label;
  if (priceLabel) {
    int n = 1;
    QSet<QString> taken;
    for (const auto &l : activeCartItems.value())
      if (l.price_label) taken.insert(*l.price_label);
    while (taken.contains(*priceLabel + QLatin1Char('#') + QString::number(n))) ++n;
    label = json::toStd(*priceLabel + QLatin1Char('#') + QString::number(n));
  }
  if (!document()) {
    co_await createCart(context, code, json::at(rec, "catalog_sku"), deposit, Json(price), json::at(rec, "supplier_sku"),
                        json::at(rec, "upc"), label);
  } else {
    std::optional<ProductItem> existing;
    if (!priceLabel)
      for (const auto &l : activeCartItems.value())
        if (l.itemCode() == code && !l.isPriceLabel()) existing = l;
    if (existing) {
      co_await incrementCart(*existing);
      m_pendingAddWeight = money::sub(m_pendingAddWeight, pending);
      pendingCounted = false;
      co_await updateCart(context, Json(1), json::at(rec, "description"), true, code, Json(price),
                          json::at(rec, "item_name"), json::at(rec, "stock_uom"), json::at(rec, "catalog_sku"),
                          json::at(rec, "upc"), deposit);
    } else {
      co_await updateCart(context, Json(1), json::at(rec, "description"), false, code, Json(price),
                          json::at(rec, "item_name"), json::at(rec, "stock_uom"), json::at(rec, "catalog_sku"),
                          json::at(rec, "upc"), deposit, label);
    }
  }
  saveCartInList();
  co_return true;
}

QCoro::Task<bool> SalesController::increaseLineQuantity(QObject *context, QString lineKey) {
  if (m_busyLines.contains(lineKey)) co_return false;
  std::optional<ProductItem> line;
  for (const auto &l : activeCartItems.value())
    if (l.lineKey() == lineKey) line = l;
  if (!line) co_return false;
  if (line->isPriceLabel()) {
    // One label is one package at its own price: another package is scanned by its own label.
    saleToast(QStringLiteral("This line is a price label: scan the label of each package."),
              QStringLiteral("Price label"), QStringLiteral("error"));
    co_return false;
  }
  const QString itemCode = line->itemCode();
  if (!fitsWeightLimitExact(money::add(gramsOf(line->total_weight.value_or(0.0)), m_pendingAddWeight))) {
    if (SalesDialogs *d = SalesDialogs::instance()) d->showoverWeightCartDialog();
    else saleToast(QStringLiteral("This sale contains more than the allowed legal limit."),
               QStringLiteral("Purchasing Limit Exceeded"), QStringLiteral("error"));
    co_return false;
  }
  m_busyLines.insert(lineKey);
  OnExit release{[this, lineKey] { m_busyLines.remove(lineKey); }};
  co_await incrementCart(*line);
  co_await updateCart(context, line->conversion_factor, Json(), true, itemCode, Json(), Json(), Json());
  co_return true;
}

QCoro::Task<void> SalesController::decreaseLineQuantity(QObject *context, QString lineKey) {
  if (m_busyLines.contains(lineKey)) co_return;
  std::optional<ProductItem> line;
  for (const auto &l : activeCartItems.value())
    if (l.lineKey() == lineKey) line = l;
  if (!line) co_return;
  const QString itemCode = line->itemCode();
  m_busyLines.insert(lineKey);
  OnExit release{[this, lineKey] { m_busyLines.remove(lineKey); }};
  if (line->qty <= 1) {
    co_await removeLine(context, lineKey);
    co_return;
  }
  decrementCart(*line);
  co_await updateCart(context, line->conversion_factor, Json(), true, itemCode, Json(), Json(), Json());
}

QCoro::Task<void> SalesController::removeLine(QObject *context, QString lineKey) {
  QList<ProductItem> rest;
  QString itemCode = lineKey;
  for (const auto &l : activeCartItems.value()) {
    if (l.lineKey() != lineKey) rest.append(l);
    else itemCode = l.itemCode();
  }
  if (rest.isEmpty()) {
    co_await deleteCArt(context);
    co_return;
  }
  setLines(rest);
  updateNetWeight();
  co_await updateCart(context, Json(1), Json(), true, itemCode, Json(), Json(), Json());
  calctotalDiscountedAmount();
}

// ---------------------------------------------------------------------------------------------------------
// Totals

void SalesController::refreshallAmounts(const QString &reason) {
  qCDebug(lcSale).noquote() << "refresh all amounts: " + reason;
  const quint64 run = ++m_latestRun;
  ++m_runsInFlight;
  QPointer<SalesController> self(this);
  startLater(
      [self, run]() -> QCoro::Task<void> {
        if (!self) return []() -> QCoro::Task<void> { co_return; }();
        return self->runTotals(run);
      },
      "cart totals");
}

namespace {
// Suspends until the controller has no totals run in flight; resumed from the event loop.
struct TotalsSettled {
  int inFlight;
  QList<std::coroutine_handle<>> &waiters;
  bool await_ready() const noexcept { return inFlight == 0; }
  void await_suspend(std::coroutine_handle<> h) { waiters.append(h); }
  void await_resume() const noexcept {}
};
} // namespace

QCoro::Task<void> SalesController::waitForTotals() {
  while (m_runsInFlight > 0) co_await TotalsSettled{m_runsInFlight, m_totalsWaiters};
}

void SalesController::runEnded() {
  --m_runsInFlight;
  Q_EMIT totalsRunEnded();
  if (m_runsInFlight > 0 || m_totalsWaiters.isEmpty()) return;
  const auto waiters = std::exchange(m_totalsWaiters, {});
  for (auto h : waiters) QTimer::singleShot(0, this, [h] { h.resume(); });
}

QCoro::Task<void> SalesController::runTotals(quint64 run) {
  OnExit done{[this] { runEnded(); }};
  // A newer run is queued or running: it will write the totals.
  if (run != m_latestRun) co_return;
  try {
    co_await fetchPromotions(run);
    if (run != m_latestRun) co_return;
    if (!activeCartItems.value().isEmpty()) {
      co_await fetchTax(nullptr, taxRequest(false), run);
      if (run != m_latestRun) co_return;
    } else {
      // No lines, no tax: nothing of an earlier cart's tax stays behind.
      taxBreakdown = Json::array();
      m_taxRows.clear();
      totalTax = 0.0;
      taxState = TaxState::BackOffice;
      m_promotionOfItem.clear();
    }
    applyTotals();
  } catch (const sale::LineError &e) {
    // A number of this cart cannot be worked out: its total cannot be tendered until the cart changes.
    qCDebug(lcSale).noquote() << "Error in cart totals: " << e.what();
    if (run == m_latestRun) {
      m_totals = sale::CartTotals();
      m_totalsError = QString::fromUtf8(e.what());
      notifyCart();
    }
  } catch (const std::exception &e) {
    qCDebug(lcSale).noquote() << "Error in cart totals: " << e.what();
  }
}

QCoro::Task<void> SalesController::getPromotions() {
  const quint64 run = m_latestRun;
  co_await fetchPromotions(run);
}

QCoro::Task<bool> SalesController::fetchPromotions(quint64 run) {
  if (activeCartItems.value().isEmpty()) {
    qCDebug(lcSale).noquote() << "No items in the active cart.";
    co_return true;
  }
  Json items = Json::array();
  for (const auto &l : activeCartItems.value())
    items.push_back(Json{{"id", l.item_code ? Json(json::toStd(*l.item_code)) : Json()}});
  Json body = Json::object();
  body["cart_items"] = items;
  body["warehouse_id"] = json::toStd(warehouseIdText());
  const Reply<CartPromotions> promotions = sale_replies::readPromotions(co_await NetworkRepository::getPromotions(body));
  if (run != m_latestRun) co_return false; // outdated: a newer run asks again
  if (!promotions) {
    if (promotions.failure().kind == BackOfficeFailure::Kind::Unreadable) co_return true; // the lines stay as they are
    qCDebug(lcSale).noquote() << "Error: API response is null.";
    appliedPromotions.clear();
    co_return false;
  }
  for (const CartPromotions::Price &p : promotions->prices)
    // The promotion that priced each item: the entry's promotionId named by the applied promotions.
    m_promotionOfItem.insert(p.itemCode, p.promotionId ? promotions->namesById.value(*p.promotionId) : QString());
  if (!promotions->prices.isEmpty()) {
    QList<ProductItem> lines = activeCartItems.value();
    for (const CartPromotions::Price &p : promotions->prices)
      for (auto &l : lines)
        // A price label's line keeps the label's price: the promotion priced the item's list price.
        if (l.itemCode() == p.itemCode && !l.isPriceLabel()) l.discountedSellingPrice = p.price;
    setLines(lines);
  }
  if (promotions->applied.isEmpty()) qCDebug(lcSale).noquote() << "No promotions applied.";
  appliedPromotions = promotions->applied;
  co_return true;
}

sale::CartTotalsInput SalesController::totalsInput() const {
  sale::CartTotalsInput in;
  for (const auto &l : activeCartItems.value()) {
    if (!l.base_price_list_rate) throw sale::LineError("a cart line has no base_price_list_rate");
    in.lines.append(coreLine(l));
  }
  if (const TotalCartData *stored = storedCartData.value().data.get()) {
    in.discount.amount = sale::decimal(stored->discount_amount.value_or(0.0), "the cart's discount_amount");
    in.discount.percent =
        sale::decimal(stored->additional_discount_percentage.value_or(0.0), "the cart's additional_discount_percentage");
  }
  in.discount.percentMode = isDiscountPercent.value();
  in.taxes = m_taxRows;
  in.reward.percent = rewardType.value() == QLatin1String("%");
  in.reward.value = sale::decimalOrZero(rewardValue.value());
  return in;
}

Json SalesController::taxRequest(bool) const {
  // Each line is taxed on its amount after its share of the cart discount.
  sale::CartTotalsInput in = totalsInput();
  in.taxes.clear();
  const sale::CartTotals t = sale::cartTotals(in);
  Json rows = Json::array();
  const QList<ProductItem> &lines = activeCartItems.value();
  for (int i = 0; i < lines.size(); ++i) {
    Json row = Json::object();
    row["id"] = lines[i].item_code ? Json(json::toStd(*lines[i].item_code)) : Json();
    row["subTotal"] = money::fromCents(t.lines[i].withShare);
    rows.push_back(row);
  }
  Json body = Json::object();
  body["warehouse_id"] = json::toStd(warehouseIdText());
  body["cart_items"] = rows;
  return body;
}

QCoro::Task<void> SalesController::getTax(QObject *context) {
  if (activeCartItems.value().isEmpty()) co_return;
  Json request;
  try {
    request = taxRequest(false);
  } catch (const std::exception &e) {
    qCDebug(lcSale).noquote() << "Error in calculating tax: " << e.what();
    co_return;
  }
  co_await fetchTax(context, request, 0);
}

QCoro::Task<bool> SalesController::fetchTax(QObject *context, Json request, quint64 run) {
  const OfflineController *offline = Get::tryFind<OfflineController>();
  const bool isOffline = offline && offline->isOfflineMode.value();
  QPointer<SalesController> self(this);
  Reply<CartTaxRows> tax = sale_replies::readTax(co_await NetworkRepository::calculateTax(context, request, isOffline));
  if (!self || (run != 0 && run != m_latestRun)) co_return false;
  bool workedOutHere = false;
  if (!tax && !isOffline) {
    // The back office did not work out the tax of these lines: the terminal's own tables do, never the tax
    // of an earlier cart.
    tax = sale_replies::readTax(co_await NetworkRepository::calculateTax(context, request, true));
    if (!self || (run != 0 && run != m_latestRun)) co_return false;
    workedOutHere = tax.ok();
  }
  if (!tax) {
    taxBreakdown = Json::array();
    m_taxRows.clear();
    totalTax = 0.0;
    taxState = TaxState::Failed;
    co_return false;
  }
  money::Decimal sum;
  for (const auto &a : tax->amounts) sum = money::add(sum, a);
  taxBreakdown = tax->rows;
  m_taxRows = tax->amounts;
  totalTax = money::toDouble(sum);
  taxState = workedOutHere ? TaxState::WorkedOutHere : TaxState::BackOffice;
  qCDebug(lcSale).noquote() << "Calculated Tax Amount: " << totalTax;
  co_return true;
}

void SalesController::applyTotals() {
  QList<ProductItem> lines = activeCartItems.value();
  sale::CartTotals t;
  try {
    t = sale::cartTotals(totalsInput());
  } catch (const sale::LineError &e) {
    m_totals = sale::CartTotals();
    m_totalsError = QString::fromUtf8(e.what());
    notifyCart();
    throw;
  }
  m_totals = t;
  m_totalsError.clear();
  rewardDiscount = money::fromCents(t.reward);

  for (int i = 0; i < lines.size(); ++i) {
    lines[i].product_discount_amount = money::fromCents(t.lines[i].lineDiscount);
    lines[i].amount = money::fromCents(t.lines[i].amount);
  }
  TotalCartData *doc = document();
  if (!doc) {
    Q_EMIT changed();
    return;
  }
  doc->discount_amount = money::fromCents(t.discount);
  doc->total_taxes_and_charges = money::fromCents(t.tax);
  doc->grand_total = money::fromCents(t.grand);
  doc->total_net_weight = money::fromCents(t.weight);
  doc->discountNotes = discountNotesController.value();
  doc->deposit = money::fromCents(t.deposit);
  for (int i = 0; i < lines.size(); ++i) {
    lines[i].invoice_discount_amount = money::fromCents(t.lines[i].share);
    lines[i].amount_with_invoice_discount = money::fromCents(t.lines[i].withShare);
  }
  doc->base_total = money::fromCents(t.baseTotal);
  setLines(lines);
  notifyCart();
}

QString SalesController::taxNote() const {
  switch (taxState) {
  case TaxState::WorkedOutHere:
    return QStringLiteral("Tax worked out on this terminal");
  case TaxState::Failed:
    return QStringLiteral("Tax could not be worked out");
  case TaxState::BackOffice:
    break;
  }
  return QString();
}

std::optional<QString> SalesController::totalRefusal() const {
  if (!m_totalsError.isEmpty()) return QStringLiteral("This sale's total cannot be right: %1.").arg(m_totalsError);
  if (const TotalCartData *doc = document(); doc && doc->grand_total) {
    const std::optional<money::Decimal> grand = money::decimalOf(*doc->grand_total);
    if (!grand) return QStringLiteral("This sale's total cannot be right: it is not a number.");
    try {
      return sale::totalRefusal(money::roundToCents(*grand));
    } catch (const money::OutOfRange &) {
      return sale::totalRefusal(sale::kMaxSaleTotal + 1);
    }
  }
  return std::nullopt;
}

money::Cents SalesController::lineAmountCents(const ProductItem &line) {
  try {
    return sale::lineAmount(coreLine(line));
  } catch (const sale::LineError &) {
    return 0;
  }
}

std::optional<money::Decimal> SalesController::promotionalPrice(const ProductItem &line) {
  const Json &v = line.discountedSellingPrice;
  std::optional<money::Decimal> price;
  try {
    if (v.is_number()) price = money::decimalOf(v.get<double>());
    else if (v.is_string()) price = money::decimalOfText(json::toQ(v.get<std::string>()).trimmed());
  } catch (const money::OutOfRange &) {
    throw sale::LineError("a promotional price is not a number the sale can hold");
  }
  if (!price || price->isZero()) return std::nullopt;
  return price;
}

namespace {
// The line's share of the cart discount from the last totals run, when that run priced this line.
Cents pricedShare(const QList<ProductItem> &lines, const sale::CartTotals &totals, const ProductItem &line) {
  if (!line.amount_with_invoice_discount) return 0;
  for (int i = 0; i < lines.size() && i < totals.lines.size(); ++i)
    if (lines[i].sameLine(line)) return totals.lines[i].share;
  return 0;
}
} // namespace

sale::LineFigures SalesController::lineFigures(const ProductItem &line) const {
  try {
    return sale::lineFigures(coreLine(line), pricedShare(activeCartItems.value(), m_totals, line));
  } catch (const sale::LineError &) {
    return sale::LineFigures();
  }
}

QStringList SalesController::linePromotions(const ProductItem &line) const {
  if (line.isPriceLabel()) return {};
  try {
    if (!promotionalPrice(line)) return {};
  } catch (const sale::LineError &) {
    return {};
  }
  const QString name = m_promotionOfItem.value(line.itemCode());
  return {name.isEmpty() ? QStringLiteral("Promotion") : name};
}

SalesController::SaleFigures SalesController::figures() const {
  SaleFigures f;
  for (const ProductItem &line : activeCartItems.value()) {
    f.lines << lineFigures(line);
    f.linePromotions << linePromotions(line);
    for (const QString &name : f.linePromotions.last())
      if (!f.promotions.contains(name)) f.promotions << name;
  }
  f.subTotal = m_totals.baseTotal;
  f.discount = m_totals.discount;
  f.tax = m_totals.tax;
  f.deposit = m_totals.deposit;
  f.reward = m_totals.reward;
  f.grand = m_totals.grand;
  QList<sale::TaxRowInput> rows;
  if (taxBreakdown.is_array() && !activeCartItems.value().isEmpty()) {
    int i = 0;
    for (const Json &row : taxBreakdown) {
      sale::TaxRowInput in;
      const Json &display = json::at(row, "display_name");
      const Json &name = json::at(row, "name");
      in.name = display.is_string() && !json::text(display).trimmed().isEmpty() ? json::text(display)
                : name.is_string()                                              ? json::text(name)
                                                                                : QString();
      const Json &percent = json::at(row, "isPercentType");
      const Json &value = json::at(row, "value");
      if (percent.is_boolean() && percent.get<bool>() && value.is_number()) {
        try {
          in.rate = money::decimalOf(value.get<double>());
        } catch (const money::OutOfRange &) {
        }
      }
      in.amount = m_taxRows.value(i++);
      rows << in;
    }
  }
  f.taxes = sale::taxRowFigures(rows, f.tax);
  return f;
}

// ---------------------------------------------------------------------------------------------------------
// Discount dialog arithmetic

namespace {
// A dialog value as an exact decimal; not a number (or too large) gives std::nullopt.
std::optional<money::Decimal> dialogDecimal(double v) {
  try {
    return money::decimalOf(v);
  } catch (const money::OutOfRange &) {
    return std::nullopt;
  }
}

double readNumber(const QString &text, bool *ok = nullptr) {
  bool good = false;
  const double v = text.trimmed().toDouble(&good);
  const bool usable = good && std::isfinite(v);
  if (ok) *ok = usable;
  return usable ? v : 0.0;
}
} // namespace

double SalesController::calcDialogTotalAmount(bool refreshPriceFields) {
  const bool percent = discountTypeIndex.value() != 0;
  const money::Decimal value = dialogDecimal(dialogDiscountValue.value()).value_or(money::Decimal{});
  try {
    if (const auto &line = dialogProduct.value()) {
      const sale::CartLine c = coreLine(*line);
      dialogTotalAmount = money::fromCents(sale::linePriceAfterDiscount(c.listRate, c.qty, percent, value));
    } else {
      const Cents base = document() ? money::toCents(document()->base_total.value_or(0.0)) : 0;
      dialogTotalAmount = money::fromCents(sale::cartPriceAfterDiscount(base, percent, value));
    }
  } catch (const sale::LineError &) {
    dialogTotalAmount = std::nan("");
  }
  if (refreshPriceFields && dialogProduct.value() && std::isfinite(dialogTotalAmount.value()))
    productDiscount_handleTotalPriceChange(money::round2DisplayFixed(dialogTotalAmount.value()), false);
  Q_EMIT changed();
  return dialogTotalAmount.value();
}

void SalesController::calcdialogDiscount() {
  QList<double> amounts;
  for (const auto &l : activeCartItems.value()) {
    try {
      amounts.append(money::fromCents(sale::listAmount(coreLine(l))));
    } catch (const sale::LineError &) {
      amounts.append(0.0);
    }
  }
  dialogDiscountAmounts.set(amounts);
}

double SalesController::calctotalDiscountedAmount() {
  Cents total = 0;
  for (const auto &l : activeCartItems.value()) total = sale::addCents(total, money::toCents(l.base_amount));
  totalBaseAmount = money::fromCents(total);
  Q_EMIT changed();
  return totalBaseAmount.value();
}

void SalesController::productDiscount_handleTotalPriceChange(const QString &text, bool fromField) {
  const double v = readNumber(text);
  if (!fromField) totalPriceController = money::round2DisplayFixed(v);
  Cents unit = 0;
  try {
    const money::Decimal qty = dialogProduct.value() ? sale::decimal(dialogProduct.value()->qty) : money::Decimal{};
    unit = sale::unitPriceOf(money::toCents(v), qty);
  } catch (const sale::LineError &) {
  }
  unitPriceController = money::centsText(unit);
  if (fromField) productDiscount_updateTotalPriceAsDiscountPrice();
}

void SalesController::productDiscount_handleUnitPriceChange(const QString &text) {
  const double v = readNumber(text);
  Cents total = 0;
  try {
    const money::Decimal qty = dialogProduct.value() ? sale::decimal(dialogProduct.value()->qty) : money::Decimal{};
    total = sale::totalPriceOf(sale::decimal(v), qty);
  } catch (const sale::LineError &) {
  }
  totalPriceController = money::centsText(total);
  productDiscount_updateTotalPriceAsDiscountPrice();
}

void SalesController::productDiscount_updateTotalPriceAsDiscountPrice() {
  bool ok = false;
  const double t = readNumber(totalPriceController.value(), &ok);
  if (!ok) return;
  const Cents target = money::toCents(t);
  dialogTotalAmount = money::fromCents(target);
  const Cents amount = dialogProduct.value() ? money::toCents(dialogProduct.value()->amount) : 0;
  try {
    dialogDiscountValue = sale::discountForTarget(amount, target, discountTypeIndex.value() != 0);
  } catch (const sale::LineError &) {
    dialogDiscountValue = std::nan("");
  }
  discountInputController = money::round2DisplayFixed(dialogDiscountValue.value());
  isDiscountPercent = false;
}
