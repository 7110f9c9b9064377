#pragma once
// The tap handler around a product card, a cart line and the details panel's add button: a tap puts the
// item into the cart at once, opens the quick-add dialog for a batch choice, or says that the item has no
// batch to sell from.
//
// In slide mode the child fills a row that the cashier drags to the left to uncover two actions at its
// right end, "Discount" and "Delete", together half the row wide; a thin divider stands under the row. A
// cart line (fromCart) ignores taps on its body: a line is changed through its buttons and actions only.
#include "app/model/items_model/main_item_data.h"
#include "app/pages/sales_screen/components/product_component_add_to_cart_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
#include <optional>

class ProductItemWrapper : public QWidget {
  Q_OBJECT
public:
  // Takes ownership of `child`.
  ProductItemWrapper(MainItemData item, QWidget *child, bool isEdit = false, QWidget *parent = nullptr);
  // Slide mode. `padded` gives the row 8 px of inner padding on its sides.
  ProductItemWrapper(MainItemData item, QWidget *child, bool slideMode, bool fromCart,
                     std::function<void()> deleteAction, std::function<void()> discountAction, bool padded = false,
                     QWidget *parent = nullptr);

  bool slideMode() const { return m_slideMode; }
  // The uncovered width of the actions (0: closed).
  int slideOffset() const;
  bool isSlideOpen() const { return slideOffset() > 0; }
  void openSlide();
  void closeSlide();
  QAbstractButton *discountAction() const { return m_discountButton; }
  QAbstractButton *deleteAction() const { return m_deleteButton; }
  QWidget *slideRow() const { return m_row; }

  const MainItemData &item() const { return m_item; }
  QWidget *child() const { return m_child; }
  bool batchEntriesLoaded() const { return m_batchEntriesLoaded; }
  const QList<BatchChoice> &batchEntries() const { return m_batchEntries; }

  // The tap: batch entries read once, then add, ask for a batch, or refuse.
  QCoro::Task<void> handleTap();
  // Adds the tapped item itself (by its item code; by its UPC only when it has no item code). `batchNo` is
  // the chosen batch; `onlyUpdateBatchNumber` reloads the cart without adding.
  QCoro::Task<std::optional<bool>> handleAddToCart(QString batchNo, bool onlyUpdateBatchNumber = false);

  // The same tap for a card drawn without a widget of its own (the sales list): `context` is the view the
  // card is drawn in; the dialog opens over its window.
  static QCoro::Task<void> tapItem(QPointer<QWidget> context, MainItemData item, bool isEdit = false);
  static QCoro::Task<std::optional<bool>> addItemToCart(QPointer<QWidget> context, MainItemData item, QString batchNo,
                                                        bool onlyUpdateBatchNumber = false);

Q_SIGNALS:
  void tapHandled();

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  void bodyTapped();
  void fetchProductDetails();
  static QCoro::Task<std::optional<bool>> addFrom(QPointer<ProductItemWrapper> wrapper, QString batchNo,
                                                  bool onlyUpdateBatchNumber);

  MainItemData m_item;
  QWidget *m_child;
  bool m_isEdit;
  QList<BatchChoice> m_batchEntries;
  bool m_batchEntriesLoaded = false;
  bool m_pressed = false;
  bool m_slideMode = false;
  bool m_fromCart = false;
  QWidget *m_row = nullptr;
  QAbstractButton *m_discountButton = nullptr;
  QAbstractButton *m_deleteButton = nullptr;
  friend class SlideRow;
};
