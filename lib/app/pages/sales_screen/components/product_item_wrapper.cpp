#include "app/pages/sales_screen/components/product_item_wrapper.h"

#include "app/controller/sales_controller/product_controller.h"
#include "app/pages/sales_screen/components/product_component_add_to_cart_dialog.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"

#include <QMouseEvent>
#include <QVBoxLayout>

ProductItemWrapper::ProductItemWrapper(MainItemData item, QWidget *child, bool isEdit, QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_child(child), m_isEdit(isEdit) {
  setObjectName(QStringLiteral("ProductItemWrapper"));
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(child);
  setCursor(Qt::PointingHandCursor);
}

void ProductItemWrapper::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton) m_pressed = true;
  QWidget::mousePressEvent(e);
}

void ProductItemWrapper::mouseReleaseEvent(QMouseEvent *e) {
  const bool tap = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  m_pressed = false;
  if (tap) startTask(handleTap(), "product card tap");
  QWidget::mouseReleaseEvent(e);
}

void ProductItemWrapper::fetchProductDetails() {
  if (m_batchEntriesLoaded) return;
  m_batchEntries = m_item.stockEntries.is_array() ? m_item.stockEntries : Json::array();
  m_batchEntriesLoaded = true;
}

QCoro::Task<std::optional<bool>> ProductItemWrapper::addFrom(QPointer<ProductItemWrapper> wrapper, QString batchNo,
                                                             bool onlyUpdateBatchNumber) {
  if (!wrapper) co_return std::optional<bool>(false);
  co_return co_await wrapper->handleAddToCart(batchNo, onlyUpdateBatchNumber);
}

QCoro::Task<void> ProductItemWrapper::handleTap() {
  QPointer<ProductItemWrapper> self(this);
  fetchProductDetails();
  const size_t entries = m_batchEntries.size();
  if (m_item.isBatchTracked() && (entries > 1 || m_isEdit)) {
    // The add outlives the dialog (it closes at once), so it keeps nothing of the dialog's action.
    auto *dialog = new ProductComponentAddToCartDialog(
        m_item, m_batchEntries, [self](QString batchNo, bool onlyUpdate) { return addFrom(self, batchNo, onlyUpdate); },
        m_batchEntriesLoaded, m_isEdit);
    openProductAddToCartDialog(this, dialog);
  } else if (entries > 0) {
    co_await handleAddToCart(json::str(m_batchEntries[0], "batch_no"));
  } else {
    if (Notifier *n = Notifier::instance())
      n->showToast(QStringLiteral("Batch Number is not available!."), QStringLiteral("No Batch Numbers For This Product!"),
                   QStringLiteral("error"));
  }
  if (self) Q_EMIT tapHandled();
}

QCoro::Task<std::optional<bool>> ProductItemWrapper::handleAddToCart(QString batchNo, bool onlyUpdateBatchNumber) {
  co_return co_await addItemToCart(QPointer<QWidget>(this), m_item, batchNo, onlyUpdateBatchNumber);
}

QCoro::Task<void> ProductItemWrapper::tapItem(QPointer<QWidget> context, MainItemData item, bool isEdit) {
  if (!context) co_return;
  const Json entries = item.stockEntries.is_array() ? item.stockEntries : Json::array();
  if (item.isBatchTracked() && (entries.size() > 1 || isEdit)) {
    auto *dialog = new ProductComponentAddToCartDialog(
        item, entries,
        [context, item](QString batchNo, bool onlyUpdate) { return addItemToCart(context, item, batchNo, onlyUpdate); },
        true, isEdit);
    openProductAddToCartDialog(context.data(), dialog);
  } else if (!entries.empty()) {
    co_await addItemToCart(context, item, json::str(entries[0], "batch_no"));
  } else if (Notifier *n = Notifier::instance()) {
    n->showToast(QStringLiteral("Batch Number is not available!."), QStringLiteral("No Batch Numbers For This Product!"),
                 QStringLiteral("error"));
  }
}

QCoro::Task<std::optional<bool>> ProductItemWrapper::addItemToCart(QPointer<QWidget> context, MainItemData item,
                                                                   QString batchNo, bool onlyUpdateBatchNumber) {
  Q_UNUSED(batchNo); // the cart line takes its batch from the saved batch numbers
  auto *product = Get::tryFind<ProductController>();
  if (!product) product = Get::put(new ProductController);
  AddToCartRequest request;
  // The tapped item itself: by its item code, never by a UPC that other items may share.
  if (!item.itemCodeText().isEmpty()) request.itemCode = item.itemCodeText();
  else if (!item.upcText().isEmpty()) request.upc = item.upcText();
  // The window outlives the card (a list rebuild may delete the card while the add runs).
  QObject *window = context ? static_cast<QObject *>(context->window()) : nullptr;
  co_return co_await product->handleAddToCartByUpcAndBatch(window, onlyUpdateBatchNumber, request);
}
