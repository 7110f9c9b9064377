#include "app/controller/sales_controller/product_controller.h"
#include "core/log.h"
#include "core/json.h"

#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/model/items_model/main_items_model.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/repository/network_repository.h"

#include <QDebug>
#include <QTimer>
#include <cmath>

namespace {

ProductController::AuthDialog &authDialogSlot() {
  static ProductController::AuthDialog dialog;
  return dialog;
}

void productToast(const QString &message, const QString &title, const QString &kind) {
  if (Notifier *n = Notifier::instance()) n->showToast(message, title, kind);
  else qCDebug(lcSale).noquote() << title << ":" << message;
}
void errorToast(const QString &title, const QString &message) { productToast(message, title, QStringLiteral("error")); }

std::optional<QString> present(const std::optional<QString> &v) {
  if (!v || v->isEmpty()) return std::nullopt;
  return v;
}

// A stored item map as a record; an unreadable one is logged and counts as not found.
std::optional<MainItemData> readStored(const std::optional<Json> &map) {
  if (!map) return std::nullopt;
  QString error;
  auto item = MainItemData::tryFromJson(*map, &error);
  if (!item) qCWarning(lcSale).noquote() << "Stored item" << json::str(*map, "id") << "unreadable:" << error;
  return item;
}

// Ends a turn whatever way the request ends.
struct TurnRelease {
  std::function<void()> f;
  ~TurnRelease() { f(); }
};

} // namespace

ProductController::ProductController(QObject *parent) : QObject(parent) {
  m_sale = Get::find<SalesController>();
}

ProductController::~ProductController() = default;

void ProductController::setAuthDialog(AuthDialog dialog) { authDialogSlot() = std::move(dialog); }

void ProductController::releaseTurn() {
  if (m_waiting.isEmpty()) {
    m_busy = false;
    return;
  }
  // Hand the turn straight to the oldest waiter (m_busy stays set, so no newcomer can overtake it); it
  // resumes on the next loop turn, outside the caller's stack.
  const std::coroutine_handle<> next = m_waiting.takeFirst();
  --m_queued;
  QTimer::singleShot(0, this, [next] { next.resume(); });
}

// ---------------------------------------------------------------------------------------------------------
// Parse

EmbeddedBarcodeSplit ProductController::splitScannedValue(const QString &code) const {
  Json rule;
  try {
    rule = ProductStorageImp::init().getEmbeddedBarcode();
  } catch (const std::exception &e) {
    qCWarning(lcSale).noquote() << "Error in parsing value:" << e.what();
    EmbeddedBarcodeSplit s;
    s.upc = code;
    return s;
  }
  if (rule.is_null()) qCDebug(lcSale) << "API response is null, using default parsing";
  EmbeddedBarcodeSplit split = splitScannedCode(code, rule);
  if (!split.error.isEmpty()) qCWarning(lcSale).noquote() << "Error in parsing value:" << split.error;
  qCDebug(lcSale).noquote() << "Parsed SKU:" << split.sku << "Parsed Price:" << split.price;
  return split;
}

Json ProductController::parseProductScannedValue(const QString &code) const { return splitScannedValue(code).toJson(); }

// ---------------------------------------------------------------------------------------------------------
// Scan

QCoro::Task<void> ProductController::handleAddToCartOnScannedValue(QObject *context, QString code) {
  if (code.isEmpty()) {
    errorToast(QStringLiteral("Add to cart failed!"), QStringLiteral("Product scanned value is invalid!"));
    co_return;
  }
  AddToCartRequest request;
  try {
    const EmbeddedBarcodeSplit split = splitScannedValue(code);
    qCDebug(lcSale).noquote() << "Scan parsed: SKU=" << split.sku << ", Price=" << split.price;
    request.upc = code;
    request.sku = present(split.sku);
    request.scanMode = true;
    request.scannedValueLength = int(code.size());
    request.scannedPrice = split.price;
  } catch (const std::exception &e) {
    qCWarning(lcSale).noquote() << "Scan could not be parsed:" << e.what();
    errorToast(QStringLiteral("Item scan failed!"), QStringLiteral("Could not parse upc and batch no!"));
    co_return;
  }
  co_await handleAddToCartByUpcAndBatch(context, false, request);
}

QCoro::Task<std::optional<bool>> ProductController::handleAddToCartByUpcAndBatch(QObject *context,
                                                                                bool onlyUpdateBatchNumber,
                                                                                AddToCartRequest request) {
  co_await Turn{this};
  TurnRelease release{[this] {
    releaseTurn();
    Q_EMIT addHandled();
  }};
  std::optional<bool> result = false;
  try {
    result = co_await addToCart(context, onlyUpdateBatchNumber, std::move(request));
  } catch (const std::exception &e) {
    qCWarning(lcSale).noquote() << "Add to cart failed:" << e.what();
    errorToast(QStringLiteral("Could not add product to cart!"), QStringLiteral("Please scan Barcode number"));
    result = false;
  } catch (...) {
    qCWarning(lcSale).noquote() << "Add to cart failed";
    errorToast(QStringLiteral("Could not add product to cart!"), QStringLiteral("Please scan Barcode number"));
    result = false;
  }
  co_return result;
}

std::optional<MainItemData> ProductController::findOnScreen(const QString &itemCode, const QString &upc,
                                                            const QString &sku) const {
  for (const MainItemData &item : m_sale->displayedItems.value()) {
    if (!itemCode.isEmpty() && item.itemCodeText() == itemCode) return item;
    if (!upc.isEmpty() && item.upcText() == upc) return item;
    if (!sku.isEmpty() && item.supplierSkuText() == sku) return item;
  }
  return std::nullopt;
}

QCoro::Task<std::optional<ProductController::Found>> ProductController::findItem(QObject *context,
                                                                                const AddToCartRequest &request) {
  const QString itemCode = present(request.itemCode).value_or(QString());
  const QString upc = present(request.upc).value_or(QString());
  const QString sku = present(request.sku).value_or(QString());
  // A scanned code is looked up whole as item code too; a card names its item by the item code alone.
  const QString wholeCode = request.scanMode ? upc : QString();
  const QString codeToFind = itemCode.isEmpty() ? wholeCode : itemCode;

  // 1. The whole code: local catalogue, the items on screen, the back office.
  if (!codeToFind.isEmpty() || !upc.isEmpty()) {
    if (auto item = readStored(CatalogueStore::findFirstMatch(present(codeToFind), present(upc), std::nullopt))) {
      co_return Found{std::move(*item), false};
    }
    if (auto item = findOnScreen(codeToFind, upc, QString())) co_return Found{std::move(*item), false};
    // Only then the same code written otherwise: other letter case, or the same GTIN with or without its
    // leading zeros or as a UPC-E.
    QStringList forms{codeToFind};
    if (upc != codeToFind) forms << upc;
    for (const QString &code : forms) {
      if (code.isEmpty()) continue;
      if (auto item = readStored(CatalogueStore::findByCodeForms(code))) co_return Found{std::move(*item), false};
    }

    // Offline mode (an offline sign-in): the back office cannot answer; the terminal sells from its copy.
    const auto *offline = Get::tryFind<OfflineController>();
    if (offline && offline->isOfflineMode.value()) {
      qCDebug(lcSale) << "Item not found locally; offline mode, no back-office look-up";
    } else {
      qCDebug(lcSale) << "Item not found locally. Fetching from API...";
      const Json reply = co_await NetworkRepository::getItemsByCode(context, itemCode, upc);
      const Json &body = json::at(reply, "body");
      const Json &data = json::at(body, "data");
      if (json::integer(reply, "statusCode", 0) == 200 && data.is_object()) {
        QString error;
        auto model = MainItemsModel::tryFromJson(Json{{"data", Json::array({data})}}, &error);
        if (model && !model->data.isEmpty()) co_return Found{model->data.first(), false};
        qCWarning(lcSale).noquote() << "Item of the back office unreadable:" << error;
      }
    }
  }

  // 2. Only when nothing matched the whole code: the SKU cut out by the embedded-barcode rule.
  if (!sku.isEmpty()) {
    if (auto item = readStored(CatalogueStore::findFirstMatch(std::nullopt, std::nullopt, sku))) {
      co_return Found{std::move(*item), true};
    }
    if (auto item = findOnScreen(QString(), QString(), sku)) co_return Found{std::move(*item), true};
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> ProductController::addToCart(QObject *context, bool onlyUpdateBatchNumber,
                                                              AddToCartRequest request) {
  qCDebug(lcSale).noquote() << "Searching for item";
  auto found = co_await findItem(context, request);
  if (!found) {
    errorToast(QStringLiteral("Item scan failed!"), QStringLiteral("Item match not found!"));
    co_return false;
  }
  // The line's own copy: a price set below never reaches the catalogue or the record on screen.
  MainItemData item = std::move(found->item);

  if (found->bySku && request.scannedValueLength.value_or(0) == EmbeddedBarcodeSplit::kPriceCodeLength &&
      request.scannedPrice && std::isfinite(*request.scannedPrice) && *request.scannedPrice > 0.0) {
    qCDebug(lcSale).noquote() << "Replacing selling price with scanned price:" << *request.scannedPrice;
    item.setPrice(*request.scannedPrice);
  }
  qCDebug(lcSale).noquote() << "Item found:" << item.itemNameText() << "- Price:" << item.priceOrZero()
                     << "- productId:" << item.idText();

  if (item.isOpenPrice()) {
    // The dialog takes the keyboard; the scanner gets it back after the next frame.
    QTimer::singleShot(0, this, [] {
      if (SwitchController *s = switchController()) s->turnSwitchOn();
    });
    const Json auth = co_await _showAuthDialog(context, item.idText());
    if (!json::boolean(auth, "isAuthenticated", false)) co_return false;
    const Json &entered = json::at(auth, "enteredMRP");
    if (entered.is_string() && !entered.get_ref<const std::string &>().empty()) {
      bool ok = false;
      const double typed = json::toQ(entered.get<std::string>()).trimmed().toDouble(&ok);
      if (ok && std::isfinite(typed) && typed >= 0.0) item.setPrice(typed);
    }
  }

  const double price = item.priceOrZero();
  if (!std::isfinite(price)) throw std::runtime_error("price is not a number");

  if (!item.stockQty()) {
    errorToast(QStringLiteral("Product not Available!"), QStringLiteral("Stock qty is 0 for this warehouse!"));
    co_return false;
  }

  if (onlyUpdateBatchNumber) {
    startTask(m_sale->getCartData(nullptr), "reload the cart");
    co_return true;
  }

  // A weight that is not a number (or not finite) is a failure, never a success.
  const std::optional<double> weight = item.weightGrams();
  if (!weight || !std::isfinite(*weight)) throw std::runtime_error("item weight is not a number");

  const bool hadCart = bool(m_sale->activeCartData.value().data);
  const bool added = co_await m_sale->addItemToCart(context, item, price);
  if (!hadCart && added) co_return std::nullopt; // the new cart shows its own productToast
  if (added && request.scanMode) productToast(QStringLiteral("Item match found!"), QStringLiteral("Item scan success!"),
                                       QStringLiteral("success"));
  // A refusal by the weight limit is handled (the overweight dialog told the cashier) but not a success.
  co_return true;
}

QCoro::Task<Json> ProductController::_showAuthDialog(QObject *context, QString productId) {
  Json refused{{"isAuthenticated", false}};
  AuthDialog &dialog = authDialogSlot();
  if (!dialog) {
    qCWarning(lcSale) << "No authorisation dialog installed; open-price item refused";
    co_return refused;
  }
  Json result = co_await dialog(context, productId);
  if (!result.is_object()) co_return refused;
  co_return result;
}
