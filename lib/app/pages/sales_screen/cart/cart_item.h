#pragma once
// One line of the cart panel and its quantity control.
//
// CartQtyBtn: minus, the line's quantity, plus. Plus and minus go through the sale controller, which keeps
// the weight limit and lets one change per line run at a time; while a tap's change runs its button shows a
// clock and a second tap on it does nothing.
//
// CartItem: the item's name, its deposit, the struck regular price when a discount applies and the price,
// with the quantity control under them; dragged to the left it uncovers "Discount" (the line's discount
// dialog) and "Delete" (this line; the whole cart when it is the last). Both views redraw on the
// sale controller's change signals.
#include "app/model/cart_model/product_item.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <optional>

class ElidedLabel;
class ProductItemWrapper;
class SalesController;

class CartQtyBtn : public QWidget {
  Q_OBJECT
public:
  // `sale` nullptr: the registered controller.
  explicit CartQtyBtn(const ProductItem &line, SalesController *sale = nullptr, QWidget *parent = nullptr);

  // The line shown (the details panel switches items).
  void setLine(const ProductItem &line);
  QString itemCode() const { return m_line.itemCode(); }

  QToolButton *minusButton() const { return m_minus; }
  QToolButton *plusButton() const { return m_plus; }
  QLabel *quantityLabel() const { return m_count; }
  bool isIncrementing() const { return m_incrementing; }
  bool isDecrementing() const { return m_decrementing; }

  // The taps, awaitable (tests): nothing while the same button's change runs.
  QCoro::Task<void> plusTap();
  QCoro::Task<void> minusTap();

  // The quantity of the stored line with this item code, rounded to a whole number; 0 without a cart,
  // std::nullopt when the cart has no such line.
  static std::optional<int> storedQuantity(const SalesController &sale, const QString &lineKey);

  void refresh();

private:
  void drawButtons();

  QPointer<SalesController> m_sale;
  ProductItem m_line;
  bool m_incrementing = false;
  bool m_decrementing = false;
  QToolButton *m_minus;
  QLabel *m_count;
  QToolButton *m_plus;
};

class CartItem : public QWidget {
  Q_OBJECT
public:
  explicit CartItem(const ProductItem &line, int index = 0, SalesController *sale = nullptr, QWidget *parent = nullptr);

  QString itemCode() const { return m_line.itemCode(); }
  const ProductItem &line() const { return m_line; }

  ElidedLabel *nameLabel() const { return m_name; }
  QLabel *depositLabel() const { return m_deposit; }
  QLabel *regularPriceLabel() const { return m_regular; }
  QLabel *priceLabel() const { return m_price; }
  CartQtyBtn *quantityControl() const { return m_qty; }
  ProductItemWrapper *wrapper() const { return m_wrapper; }

  // The actions of the uncovered pane, awaitable (tests).
  QCoro::Task<void> discountAction();
  QCoro::Task<void> deleteAction();

  // The figures shown are the sale controller's (SalesController::lineFigures): the price after the line's
  // promotion or discount and its share of the cart discount once a totals run priced it, the list amount
  // struck through when something lowered it, and the line's deposit.

  void refresh();

private:
  QPointer<SalesController> m_sale;
  ProductItem m_line;
  ElidedLabel *m_name;
  QLabel *m_deposit;
  QLabel *m_regular;
  QLabel *m_price;
  CartQtyBtn *m_qty;
  ProductItemWrapper *m_wrapper;
};
