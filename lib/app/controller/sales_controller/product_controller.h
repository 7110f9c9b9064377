#pragma once
// Scan-to-cart: turns a scanned code, or the item code of a tapped product card, into a line of the sale's
// cart through the sale controller.
//
// Codes are handled one at a time in arrival order: a second scan waits until the first has been added (or
// refused), so two quick scans can never both pass the weight check. Everything the terminal knows comes
// first: the whole code (UPC, additional code, item code) in the local catalogue, among the items on screen,
// written otherwise in the local catalogue (letter case, GTIN-14 forms); then the SKU that the store's
// embedded-barcode rule cuts out of a GS1 variable-measure code (a price label), in the local catalogue and
// on screen. Only a code the terminal does not know is asked of the back office, and that look-up does not
// hold the queue: it gives its turn up while it waits (at most its own deadline), and the cashier sees the
// code being looked up. Only an item found by a label's SKU takes the label's price, and a label is always
// a line of its own. A price is always set on the line's own copy of the record, never on a catalogue or
// on-screen record.
#include "app/model/back_office_reply.h"
#include "app/model/items_model/embedded_barcode_rule.h"
#include "app/model/items_model/main_item_data.h"
#include "core/observable.h"
#include "utils/new_open_produc_auth/auth_open_products.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <coroutine>
#include <functional>
#include <optional>

class SalesController;

// Named arguments of handleAddToCartByUpcAndBatch; an empty text counts as absent.
struct AddToCartRequest {
  std::optional<QString> itemCode;
  std::optional<QString> upc;
  std::optional<QString> sku;
  bool scanMode = false;
  std::optional<int> scannedValueLength;
  std::optional<double> scannedPrice;
  // The label's price in whole cents (a scan of a price label); preferred over scannedPrice.
  std::optional<qint64> scannedPriceCents;
};

class ProductController : public QObject {
  Q_OBJECT
public:
  // The purchasing limit and the embedded-price constants.
  static constexpr double kPurchasingLimit = 30.0;

  // Finds the registered SalesController (registers one when none is, so the controller always has a sale).
  explicit ProductController(QObject *parent = nullptr);
  // Requests still waiting for their turn end as not handled (false); one in the middle of its handling (a
  // back-office look-up, the open-price dialog) ends as not handled when it resumes.
  ~ProductController() override;

  // Cleared by the product card; kept for the screens that read it.
  RxBool isProductSelected{false};
  RxString selectedItemCode;
  // Items shown outside the local catalogue (e.g. a record the back office sent): a scanned code is looked for
  // among them after the catalogue.
  Rx<QList<MainItemData>> displayedItems;
  // Codes being looked up on the back office right now, oldest first (the sales screen shows them).
  Rx<QStringList> lookingUpCodes;

  // How long a back-office look-up of a scanned code may take before the scan is given up
  // (call_deadlines::scanLookup; tests shorten it).
  static void setLookupDeadline(int ms);
  static int lookupDeadline();

  // A scanned code to the cart; every outcome is shown to the user (toast or dialog). Codes are queued and
  // handled in arrival order; the task ends when this code has been handled.
  QCoro::Task<void> handleAddToCartOnScannedValue(QObject *context, QString code);

  // The code split by the stored embedded-barcode rule (sku, price, upc, batch number). Never fails.
  EmbeddedBarcodeSplit parseProductScannedValue(const QString &code) const;
  EmbeddedBarcodeSplit splitScannedValue(const QString &code) const { return parseProductScannedValue(code); }

  // Finds the item and adds it (or raises its line). true: handled (added, raised, refused by the weight
  // limit, or the update-only case); false: not found, not approved, without stock, or a failure;
  // std::nullopt: a new cart was started with it. Waits its turn behind codes being handled.
  QCoro::Task<std::optional<bool>> handleAddToCartByUpcAndBatch(QObject *context, bool onlyUpdateBatchNumber,
                                                                AddToCartRequest request);

  // The authorisation of an open-price item (authorised or not, the price typed). The UI layer installs the
  // supervisor dialog; without one nobody can approve an open price.
  using AuthDialog = std::function<QCoro::Task<open_product_auth::Approval>(QObject *context, QString productId)>;
  static void setAuthDialog(AuthDialog dialog);
  QCoro::Task<open_product_auth::Approval> _showAuthDialog(QObject *context, QString productId);

  // Codes waiting, being handled or being looked up on the back office (tests and the screen's busy state).
  int pendingScans() const { return m_queued + (m_busy ? 1 : 0) + m_lookups; }

Q_SIGNALS:
  // One add-to-cart request (scan or card) has been handled.
  void addHandled();

private:
  struct Found {
    MainItemData item;
    bool bySku = false;
  };
  QCoro::Task<std::optional<bool>> addFound(QObject *context, bool onlyUpdateBatchNumber,
                                            const AddToCartRequest &request, Found found);
  // Everything the terminal knows: the whole code, its other written forms, a label's SKU.
  std::optional<Found> findLocally(const AddToCartRequest &request) const;
  // Whether the back office may be asked for this request (a code was given and the terminal is online).
  bool mayAskBackOffice(const AddToCartRequest &request) const;
  // Why the back office gave no item: no answer within the look-up deadline, or a failure other than its "not
  // found" (a 404 of its own); neither set when it does not know the code.
  struct LookupMiss {
    bool timedOut = false;
    std::optional<BackOfficeFailure> failure;
  };
  // The back office's item for the whole code, within the look-up deadline; `miss` tells why there is none.
  QCoro::Task<std::optional<Found>> findAtBackOffice(AddToCartRequest request, LookupMiss *miss);
  std::optional<MainItemData> findOnScreen(const QString &itemCode, const QString &upc, const QString &sku) const;

  // The turn of one request: FIFO over every add-to-cart request. false: the controller is closing, and the
  // request ends without its turn (and without touching the controller again).
  struct Turn {
    ProductController *c;
    bool await_ready() const noexcept { return c->m_closing || !c->m_busy; }
    void await_suspend(std::coroutine_handle<> h) {
      c->m_waiting.append(h);
      ++c->m_queued;
    }
    bool await_resume() const noexcept {
      if (c->m_closing) return false;
      c->m_busy = true;
      return true;
    }
  };
  void releaseTurn();

  SalesController *m_sale = nullptr;
  bool m_busy = false;
  int m_queued = 0;
  int m_lookups = 0;
  quint64 m_lookupSeq = 0;
  bool m_closing = false;
  // Requests waiting for their turn, oldest first, and those handed the turn that resume on the next loop turn.
  // Both are resumed (as closing) when the controller goes, so no request is left suspended.
  QList<std::coroutine_handle<>> m_waiting;
  QList<std::coroutine_handle<>> m_handedOver;
};
