#include "app/controller/sales_controller/product_controller.h"
#include "core/log.h"

#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/shown_text.h"
#include "core/task.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/network_http/call_deadlines.h"
#include "utils/repository/catalogue_repository.h"
#include "utils/repository/repository_calls.h"

#include <QDebug>
#include <QPointer>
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

// Ends a turn whatever way the request ends.
struct TurnRelease {
  std::function<void()> f;
  ~TurnRelease() { f(); }
};

} // namespace

ProductController::ProductController(QObject *parent) : QObject(parent) {
  m_sale = Get::find<SalesController>();
}

ProductController::~ProductController() {
  m_closing = true;
  // Each resumed request sees the closing turn and returns at once, so the lists are not touched meanwhile.
  const QList<std::coroutine_handle<>> suspended = m_handedOver + m_waiting;
  m_handedOver.clear();
  m_waiting.clear();
  m_queued = 0;
  if (!suspended.isEmpty()) qCDebug(lcSale) << "Closing with" << suspended.size() << "scans waiting";
  for (const std::coroutine_handle<> &h : suspended) h.resume();
}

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
  m_handedOver.append(next);
  QTimer::singleShot(0, this, [this, next] {
    if (m_handedOver.removeOne(next)) next.resume();
  });
}

// ---------------------------------------------------------------------------------------------------------
// Parse

EmbeddedBarcodeSplit ProductController::parseProductScannedValue(const QString &code) const {
  EmbeddedBarcodeSplit split;
  try {
    split = ProductStorageImp::init().splitByStoredRule(code);
  } catch (const std::exception &e) {
    qCWarning(lcSale).noquote() << "Error in parsing value:" << e.what();
    EmbeddedBarcodeSplit s;
    s.upc = code;
    return s;
  }
  if (split.outcome == EmbeddedBarcodeSplit::Outcome::NoRule) qCDebug(lcSale) << "API response is null, using default parsing";
  if (!split.error.isEmpty()) qCWarning(lcSale).noquote() << "Error in parsing value:" << split.error;
  qCDebug(lcSale).noquote() << "Parsed SKU:" << split.sku << "Parsed Price:" << split.price;
  return split;
}


// ---------------------------------------------------------------------------------------------------------
// Scan

QCoro::Task<void> ProductController::handleAddToCartOnScannedValue(QObject *context, QString code) {
  if (code.isEmpty()) {
    errorToast(QStringLiteral("Add to cart failed!"), QStringLiteral("Product scanned value is invalid!"));
    co_return;
  }
  AddToCartRequest request;
  try {
    const EmbeddedBarcodeSplit split = parseProductScannedValue(code);
    qCDebug(lcSale).noquote() << "Scan parsed: SKU=" << split.sku << ", Price=" << split.price;
    request.upc = code;
    request.sku = present(split.sku);
    request.scanMode = true;
    // A label's length is that of the code that was split (the UPC-A of an EAN-13 form).
    request.scannedValueLength = int(split.labelCode.isEmpty() ? code.size() : split.labelCode.size());
    request.scannedPrice = split.price;
    if (split.priceApplies()) request.scannedPriceCents = split.priceCents;
  } catch (const std::exception &e) {
    qCWarning(lcSale).noquote() << "Scan could not be parsed:" << e.what();
    errorToast(QStringLiteral("Item scan failed!"), QStringLiteral("Could not parse upc and batch no!"));
    co_return;
  }
  co_await handleAddToCartByUpcAndBatch(context, false, request);
}

namespace {
int g_lookupDeadlineMs = int(call_deadlines::scanLookup.count());
}

void ProductController::setLookupDeadline(int ms) { g_lookupDeadlineMs = std::max(1, ms); }
int ProductController::lookupDeadline() { return g_lookupDeadlineMs; }

QCoro::Task<std::optional<bool>> ProductController::handleAddToCartByUpcAndBatch(QObject *context,
                                                                                bool onlyUpdateBatchNumber,
                                                                                AddToCartRequest request) {
  const bool turn = co_await Turn{this};
  if (!turn) co_return false;
  // The controller may go while this request waits on the back office or the open-price dialog: after each
  // such wait the request goes on only while the controller is there.
  const QPointer<ProductController> self(this);
  bool holding = true; // this request holds the queue's turn
  TurnRelease release{[this, self, &holding] {
    if (!self || m_closing) return;
    if (holding) releaseTurn();
    Q_EMIT addHandled();
  }};
  std::optional<bool> result = false;
  try {
    qCDebug(lcSale).noquote() << "Searching for item";
    std::optional<Found> found = findLocally(request);
    if (!found && mayAskBackOffice(request)) {
      // The terminal does not know the code: the back office is asked without holding the scans behind it.
      holding = false;
      releaseTurn();
      LookupMiss miss;
      auto lookup = findAtBackOffice(request, &miss); // made outside the co_await (GCC 12)
      found = co_await std::move(lookup);
      if (!self) co_return false;
      const bool turnAgain = co_await Turn{this};
      if (!turnAgain) co_return false;
      holding = true;
      const QString code = present(request.upc).value_or(present(request.itemCode).value_or(QString()));
      if (!found && miss.timedOut) {
        errorToast(QStringLiteral("Item scan failed!"),
                   QStringLiteral("No answer from the back office for %1; scan it again.").arg(code));
        co_return false;
      }
      // A failing back office is not a product the store does not carry: the cashier is told what failed.
      if (!found && miss.failure) {
        errorToast(QStringLiteral("Item scan failed!"),
                   QStringLiteral("%1 could not be looked up. ").arg(code) + repo::failureCause(*miss.failure));
        co_return false;
      }
    }
    if (!found) {
      errorToast(QStringLiteral("Item scan failed!"), QStringLiteral("Item match not found!"));
      co_return false;
    }
    auto add = addFound(context, onlyUpdateBatchNumber, request, std::move(*found));
    result = co_await std::move(add);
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
  for (const MainItemData &item : displayedItems.value()) {
    if (!itemCode.isEmpty() && item.itemCodeText() == itemCode) return item;
    if (!upc.isEmpty() && item.upcText() == upc) return item;
    if (!sku.isEmpty() && item.supplierSkuText() == sku) return item;
  }
  return std::nullopt;
}

std::optional<ProductController::Found> ProductController::findLocally(const AddToCartRequest &request) const {
  const QString itemCode = present(request.itemCode).value_or(QString());
  const QString upc = present(request.upc).value_or(QString());
  const QString sku = present(request.sku).value_or(QString());
  // A scanned code is looked up whole as item code too; a card names its item by the item code alone.
  const QString wholeCode = request.scanMode ? upc : QString();
  const QString codeToFind = itemCode.isEmpty() ? wholeCode : itemCode;

  // 1. The whole code: local catalogue, the items on screen, then the same code written otherwise (other
  //    letter case, or the same GTIN with or without its leading zeros or as a UPC-E). Index look-ups only.
  if (!codeToFind.isEmpty() || !upc.isEmpty()) {
    if (auto item = CatalogueStore::itemFirstMatch(present(codeToFind), present(upc), std::nullopt))
      return Found{std::move(*item), false};
    if (auto item = findOnScreen(codeToFind, upc, QString())) return Found{std::move(*item), false};
    QStringList forms{codeToFind};
    if (upc != codeToFind) forms << upc;
    for (const QString &code : forms) {
      if (code.isEmpty()) continue;
      if (auto item = CatalogueStore::itemByCodeForms(code)) return Found{std::move(*item), false};
    }
  }
  // 2. The SKU cut out of a price label: a store-internal code (GS1 prefix 2) that no back office knows as
  //    a whole, so it is looked for on the terminal before anything is asked.
  if (!sku.isEmpty()) {
    if (auto item = CatalogueStore::itemFirstMatch(std::nullopt, std::nullopt, sku))
      return Found{std::move(*item), true};
    if (auto item = findOnScreen(QString(), QString(), sku)) return Found{std::move(*item), true};
  }
  return std::nullopt;
}

bool ProductController::mayAskBackOffice(const AddToCartRequest &request) const {
  if (!present(request.itemCode) && !present(request.upc)) return false;
  // Offline mode (an offline sign-in): the back office cannot answer; the terminal sells from its copy.
  const auto *offline = Get::tryFind<OfflineController>();
  if (offline && offline->isOfflineMode.value()) {
    qCDebug(lcSale) << "Item not found locally; offline mode, no back-office look-up";
    return false;
  }
  return true;
}

QCoro::Task<std::optional<ProductController::Found>> ProductController::findAtBackOffice(AddToCartRequest request,
                                                                                        LookupMiss *miss) {
  const QString itemCode = present(request.itemCode).value_or(QString());
  const QString upc = present(request.upc).value_or(QString());
  const QString shown = upc.isEmpty() ? itemCode : upc;
  qCDebug(lcSale) << "Item not found locally. Fetching from API...";

  QPointer<ProductController> self(this);
  ++m_lookups;
  lookingUpCodes.update([&](QStringList &codes) { codes.append(shown); });
  // The look-up has its own deadline: when it passes, the request is stopped and the scan given up.
  const QString group = QStringLiteral("scan-lookup-%1").arg(++m_lookupSeq);
  bool expired = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [group, &expired] {
    expired = true;
    CatalogueRepository::abortRequests(group);
  });
  deadline.start(g_lookupDeadlineMs);
  // No busy overlay: the cashier goes on scanning while the back office answers.
  auto call = CatalogueRepository::itemByCode(itemCode, upc, group);
  Reply<MainItemData> found = co_await std::move(call);
  deadline.stop();
  if (self) {
    --m_lookups;
    lookingUpCodes.update([&](QStringList &codes) { codes.removeOne(shown); });
  }
  if (miss) miss->timedOut = expired;
  if (expired) {
    qCWarning(lcSale).noquote() << "Back-office look-up of a scanned code gave no answer within" << g_lookupDeadlineMs << "ms";
    co_return std::nullopt;
  }
  if (!found) {
    const BackOfficeFailure &failure = found.failure();
    // Only the back office's own "not found" (a 404 with its JSON body) says the code is not an item of its.
    const bool notFound = failure.kind == BackOfficeFailure::Kind::Refused && failure.status == 404 && failure.bodyIsMap;
    if (!notFound) {
      qCWarning(lcSale).noquote() << "Back-office look-up of a scanned code failed:"
                                  << (failure.status ? QString::number(*failure.status) : QStringLiteral("no status"));
      if (miss) miss->failure = failure;
    }
    co_return std::nullopt;
  }
  co_return Found{std::move(found).take(), false};
}

QCoro::Task<std::optional<bool>> ProductController::addFound(QObject *context, bool onlyUpdateBatchNumber,
                                                             const AddToCartRequest &request, Found found) {
  // The line's own copy: a price set below never reaches the catalogue or the record on screen.
  MainItemData item = std::move(found.item);

  // A price label: only an item found by the label's SKU takes its price, and the label is a line of its own.
  bool labelLine = false;
  if (found.bySku && request.scannedValueLength.value_or(0) == EmbeddedBarcodeSplit::kPriceCodeLength) {
    std::optional<qint64> cents = request.scannedPriceCents;
    if (!cents && request.scannedPrice && std::isfinite(*request.scannedPrice) && *request.scannedPrice > 0.0 &&
        *request.scannedPrice <= MainItemData::kMaxPrice)
      cents = std::llround(*request.scannedPrice * 100.0);
    if (cents && *cents > 0) {
      qCDebug(lcSale).noquote() << "Replacing selling price with scanned price (cents):" << *cents;
      item.setPrice(double(*cents) / EmbeddedBarcodeSplit::kPriceDivisor);
      labelLine = true;
    }
  }
  qCDebug(lcSale).noquote() << "Item found:" << shown_text::logged(item.itemNameText()) << "- Price:" << item.priceOrZero()
                     << "- productId:" << shown_text::logged(item.idText());

  if (item.isOpenPrice()) {
    // The dialog takes the keyboard; the scanner gets it back after the next frame.
    QTimer::singleShot(0, this, [] {
      if (SwitchController *s = switchController()) s->turnSwitchOn();
    });
    QPointer<ProductController> self(this);
    const open_product_auth::Approval auth = co_await _showAuthDialog(context, item.idText());
    if (!self || m_closing) co_return false;
    if (!auth.isAuthenticated) co_return false;
    if (auth.enteredMrp) {
      bool ok = false;
      const double typed = auth.enteredMrp->trimmed().toDouble(&ok);
      if (ok && std::isfinite(typed) && typed >= 0.0 && typed <= MainItemData::kMaxPrice) item.setPrice(typed);
    }
  }

  // An item without a price never reaches a cart: it would be sold for $0.00.
  if (!item.price()) {
    const QString name = shown_text::brief(shown_text::isReadable(item.itemNameText()) ? item.itemNameText() : item.itemCodeText());
    qCWarning(lcSale).noquote() << "Item without a price refused:" << shown_text::logged(item.itemCodeText());
    errorToast(QStringLiteral("Product not Available!"),
               QStringLiteral("The back office sent no price for %1: it cannot be sold until it has one.").arg(name));
    co_return false;
  }
  const double price = item.priceOrZero();
  if (!std::isfinite(price) || price < 0.0 || price > MainItemData::kMaxPrice)
    throw std::runtime_error("price is not a number a store can charge");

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
  const std::optional<QString> label = labelLine ? request.upc : std::nullopt;
  auto add = m_sale->addItemToCart(context, item, price, label);
  const bool added = co_await std::move(add);
  if (!hadCart && added) co_return std::nullopt; // the new cart shows its own productToast
  if (added && request.scanMode) productToast(QStringLiteral("Item match found!"), QStringLiteral("Item scan success!"),
                                       QStringLiteral("success"));
  // A refusal by the weight limit is handled (the overweight dialog told the cashier) but not a success.
  co_return true;
}

QCoro::Task<open_product_auth::Approval> ProductController::_showAuthDialog(QObject *context, QString productId) {
  AuthDialog &dialog = authDialogSlot();
  if (!dialog) {
    qCWarning(lcSale) << "No authorisation dialog installed; open-price item refused";
    co_return open_product_auth::Approval{};
  }
  co_return co_await dialog(context, productId);
}
