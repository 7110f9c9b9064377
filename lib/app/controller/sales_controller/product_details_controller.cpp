/*
 * Fetches an item's detail and stock rows from the back office, saves its notes, and finds its
 * cart line for the product details panel. Each fetch and clear raises m_generation, and a fetch
 * or notes save only writes to the shown fields when the generation it captured still matches when
 * its reply arrives. fetchProductDetails fills itemDetail, detailStockRows and addToCartItem
 * through getItemDetailByCode and emits fetchEnded on every path. cartLine reads the sale's active
 * cart items and its stored cart document.
 */
#include "app/controller/sales_controller/product_details_controller.h"
#include "core/log.h"

#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/cart_model/cart_lines.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "utils/repository/catalogue_repository.h"
#include "utils/repository/repository_calls.h"

#include <QDebug>
#include <cmath>

ProductDetailsController::ProductDetailsController(SalesController *sale, QObject *parent)
    : QObject(parent), m_sale(sale) {}

ProductDetailsController *ProductDetailsController::instance() {
  return Get::find<ProductDetailsController>();
}

SalesController *ProductDetailsController::sale() const {
  // The injected controller while it is alive (QPointer nulls once it is deleted), otherwise the
  // registry's, looked up on each call.
  if (m_sale) return m_sale;
  return Get::tryFind<SalesController>();
}

QCoro::Task<std::optional<ItemDetailData>> ProductDetailsController::getItemDetailByCode(
    QString itemCode, QList<ItemStockRow> *stockRows, std::optional<BackOfficeFailure> *failure) {
  auto call = CatalogueRepository::itemDetail(itemCode); // made outside the co_await (GCC 12)
  Reply<ItemDetailLookup> found = co_await std::move(call);
  if (!found) {
    if (failure) *failure = found.failure();
    // failure is written before the throw, so a caller catching the error can still read why.
    if (found.failure().kind == BackOfficeFailure::Kind::Unreadable) throw RecordReadError("the item detail cannot be read");
    co_return std::nullopt;
  }
  ItemDetailLookup lookup = std::move(found).take();
  // Stock rows are only written on success, and the caller's list is left untouched otherwise.
  if (stockRows) *stockRows = std::move(lookup.stockRows);
  co_return std::move(lookup.detail);
}

void ProductDetailsController::clear() {
  // Any fetch still waiting compares its captured generation with this new one and drops its
  // reply.
  ++m_generation;
  addToCartItem = std::nullopt;
  loadFailure = QString();
  loadState = LoadState::Idle;
  itemDetail = ItemDetailData{};
  detailStockRows = QList<ItemStockRow>();
}

QCoro::Task<bool> ProductDetailsController::fetchProductDetails(QString itemCode) {
  clear();
  // Read after clear() has raised it, so this is this fetch's own number.
  const quint64 generation = m_generation;
  detailItemCode = itemCode;
  loadState = LoadState::Loading;
  // A blank code fails at once without a back-office call, and loadFailure stays empty.
  if (itemCode.trimmed().isEmpty()) {
    loadState = LoadState::Failed;
    Q_EMIT fetchEnded(generation, false);
    co_return false;
  }

  std::optional<ItemDetailData> record;
  QList<ItemStockRow> rows;
  std::optional<BackOfficeFailure> failure;
  QString why;
  try {
    record = co_await getItemDetailByCode(itemCode, &rows, &failure);
  } catch (const std::exception &e) {
    qCWarning(lcSale).noquote() << "Item detail could not be read:" << e.what();
    // A too-large reply keeps its specific cause, and every other read error gets the generic
    // sentence.
    why = failure && failure->transportError == repo::tooLargeText() ? repo::failureCause(*failure)
                                                                      : QStringLiteral("The back office's reply could not be read.");
  }
  if (generation != m_generation) {
    // A newer fetch (or a close) took over while this one waited: its reply is not shown.
    Q_EMIT fetchEnded(generation, false);
    co_return false;
  }
  if (!record || !record->hasData()) {
    // A cause taken from an exception is kept; otherwise the back office's failure, or a plain "no
    // details" sentence.
    if (why.isEmpty())
      why = failure ? repo::failureCause(*failure) : QStringLiteral("The back office sent no details of this item.");
    loadFailure = why;
    loadState = LoadState::Failed;
    Q_EMIT fetchEnded(generation, false);
    co_return false;
  }
  itemDetail = *record;
  detailStockRows = rows;
  // Tab 1 is Availability.
  detailTabIndex = 1;
  addToCartItem = record->data->addToCartItem();
  loadState = LoadState::Loaded;
  Q_EMIT fetchEnded(generation, true);
  co_return true;
}

QCoro::Task<bool> ProductDetailsController::saveNotes(QString text) {
  const quint64 generation = m_generation;
  // With no item shown the code is empty and no save is attempted.
  const QString code = itemDetail.value().data ? itemDetail.value().data->productCodeText() : QString();
  notesBusy = true;
  bool saved = false;
  if (code.isEmpty()) {
    qCWarning(lcSale).noquote() << "Notes not saved: no item shown";
  } else {
    try {
      auto call = CatalogueRepository::saveNotes(code, text);
      saved = (co_await std::move(call)).ok();
    } catch (...) {
      qCWarning(lcSale).noquote() << "Product notes not saved:" << repo::errorText(std::current_exception());
    }
  }
  // The saved text goes into the shown detail only while it is still the item the notes were typed for.
  if (saved && generation == m_generation && itemDetail.value().data &&
      itemDetail.value().data->productCodeText() == code) {
    itemDetail.update([&](ItemDetailData &d) { d.data->notes = KeptValue::fromText(text); });
  }
  if (saved)
    CommonMethod::showToastUsingDefaultSystem(nullptr, QStringLiteral("Product notes updated!"), QStringLiteral("Success!"),
                                              QStringLiteral("success"));
  else
    CommonMethod::showToastUsingDefaultSystem(nullptr, QStringLiteral("Could not update product notes!"),
                                              QStringLiteral("Failed!"), QStringLiteral("error"));
  notesBusy = false;
  co_return saved;
}

std::optional<ProductDetailsController::CartLine> ProductDetailsController::cartLine() const {
  SalesController *s = sale();
  if (!s || !itemDetail.value().data) return std::nullopt;
  // The item's own line (a price label's line is a package of its own, which the item's plus never raises).
  const QString key = itemDetail.value().data->productCodeText();
  // The line must appear among the active cart items, while its quantity comes from the stored
  // cart document.
  const std::optional<ProductItem> active = cart_lines::lineWithKey(s->activeCartItems.value(), key);
  if (!active) return std::nullopt;
  const auto &doc = s->storedCartData.value().data;
  if (!doc) return std::nullopt;
  for (const ProductItem &l : doc->items) {
    if (l.lineKey() != key) continue;
    // Half rounds up, so 2.5 gives 3 and 0.4 gives 0, which returns nothing.
    const int quantity = int(std::floor(l.qty + 0.5));
    if (quantity < 1) return std::nullopt;
    return CartLine{*active, quantity};
  }
  return std::nullopt;
}
