#pragma once
// The product details panel: whether it is open and for which item, its tab, the item's detail and stock rows
// fetched by code, the Add to Cart item built from them, the notes save, and the cart line the panel's
// quantity control binds to.
//
// Each fetch starts a new generation: the shown detail, its stock rows and the Add to Cart item are cleared
// at once, and a reply that arrives after a newer fetch has started is dropped. So a failed or late fetch can
// never show, or add to the cart, an item other than the one asked for.
#include "app/model/back_office_reply.h"
#include "app/model/cart_model/product_item.h"
#include "app/model/items_model/item_detail_data.h"
#include "app/model/items_model/main_item_data.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class SalesController;

class ProductDetailsController : public QObject {
  Q_OBJECT
public:
  enum class LoadState { Idle, Loading, Loaded, Failed };

  // `sale` nullptr: the registered SalesController (found at each use).
  explicit ProductDetailsController(SalesController *sale = nullptr, QObject *parent = nullptr);

  // The registered instance; registers one on first use.
  static ProductDetailsController *instance();

  // The panel is open (it stands in place of the product list) for detailItemCode.
  Rx<bool> isProductDetailsOpen{false};
  Rx<QString> detailItemCode;
  Rx<int> detailTabIndex{0}; // Specifications, Availability, Notes
  // The shown item and its stock rows (one per store), as the last fetch left them.
  Rx<ItemDetailData> itemDetail;
  Rx<QList<ItemStockRow>> detailStockRows;

  Rx<LoadState> loadState{LoadState::Idle};
  // Why the last fetch failed, as a sentence after "Product details could not be loaded."; empty otherwise.
  Rx<QString> loadFailure;
  // Built after each successful fetch; absent before and while a fetch runs.
  Rx<std::optional<MainItemData>> addToCartItem;
  // A notes save is running.
  RxBool notesBusy{false};

  // Fetches the detail of `itemCode` into itemDetail / detailStockRows (the code is also
  // written to detailItemCode). Selects the Availability tab after a successful fetch. True when this fetch's
  // detail is now shown; false when it failed, found nothing or was overtaken by a newer fetch.
  QCoro::Task<bool> fetchProductDetails(QString itemCode);
  // The back-office call of the fetch: the parsed reply on status 200, otherwise nothing (`failure` then says
  // why). Throws ItemDetailData::ReadError when a 200 body cannot be read. Stores nothing.
  static QCoro::Task<std::optional<ItemDetailData>> getItemDetailByCode(QString itemCode,
                                                                       QList<ItemStockRow> *stockRows = nullptr,
                                                                       std::optional<BackOfficeFailure> *failure = nullptr);
  // Drops the shown detail and any reply still on its way (the panel closed).
  void clear();

  // Replaces the shown item's notes on the back office; on success the shown detail takes `text`. Toasts the
  // outcome. True when saved.
  QCoro::Task<bool> saveNotes(QString text);

  // The cart line of the shown item: its own line (not a price label's), and the quantity of the cart
  // document's line of that key rounded half up. Present only when both exist and the quantity is
  // 1 or more (the quantity control is shown then; the read-only quantity otherwise).
  struct CartLine {
    ProductItem line;
    int quantity = 0;
  };
  std::optional<CartLine> cartLine() const;

  quint64 generation() const { return m_generation; }

Q_SIGNALS:
  // A fetch ended (shown, failed or dropped).
  void fetchEnded(quint64 generation, bool shown);

private:
  SalesController *sale() const;
  QPointer<SalesController> m_sale;
  quint64 m_generation = 0;
};
