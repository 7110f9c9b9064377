#pragma once
// Whether the Sales page shows the cart panel beside the product list. A state of the page's layout, kept by a
// controller so that it outlives the page, which is rebuilt at each visit: the cashier finds the panel as it
// was left. The panel's close button sets it off, the cart buttons open or flip it, and closing the product
// details panel sets it on.
#include "core/observable.h"

#include <QObject>

class CartPanelController : public QObject {
  Q_OBJECT
public:
  explicit CartPanelController(QObject *parent = nullptr);

  // The cart panel is shown beside the product list (initially on).
  Rx<bool> isCartPanelOpen{true};
};
