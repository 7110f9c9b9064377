#pragma once
// A SaleSuite that drives the checkout's rules: a cart of one line opened in a CheckoutState without its page,
// payment lines confirmed (a card line waiting for the terminal's outcome) and the sale tendered. A suite that
// drives the state of a real checkout page instead opens the page itself and returns its state from state().
//
//   class TestThing : public QObject, public CheckoutSuite {
//     void sale() { openCheckout(42.5); confirmCard("Debit", 20.0); confirm("Cash", 22.5); tender(); ... }
#include "app/controller/order_controller/checkout_state.h"
#include "core/money.h"
#include "support/local_back_office.h"
#include "support/sale_builders.h"
#include "support/sale_suite.h"

#include <QCoroTask>
#include <QTest>
#include <memory>

class CheckoutSuite : public SaleSuite {
protected:
  virtual ~CheckoutSuite() = default;

  // The checkout opened by openCheckout(); none before it, and none once a case resets it.
  std::unique_ptr<CheckoutState> m_state;

  // The checkout the steps below drive.
  virtual CheckoutState &state() { return *m_state; }

  // A cart of one line at `price`, its totals settled, and a checkout opened on it with its modes listed.
  void openCheckout(double price) {
    loadCart(oneLineCart(price));
    QCOMPARE(money::toCents(m_sale->activeCartData.value().data->grand_total.value_or(0)), money::toCents(price));
    m_state = std::make_unique<CheckoutState>(true);
    QCoro::waitFor(m_state->open());
    QVERIFY(sale_builders::paymentIndex(state(), "Cash") >= 0);
  }

  // A payment line of `mode` confirmed for `amount`.
  void confirm(const char *mode, double amount, bool allowTender = false) {
    state().select(sale_builders::paymentIndex(state(), mode));
    state().setAllowTender(allowTender);
    QCoro::waitFor(state().confirm(amount));
  }
  // A card line confirmed, and the terminal's outcome of its exchange waited for.
  void confirmCard(const char *mode, double amount) {
    confirm(mode, amount);
    QTRY_VERIFY_WITH_TIMEOUT(!state().exchangeRunning, 10000);
  }

  void tender() { QCoro::waitFor(state().confirmTenderDirectly()); }

  // The invoice POST makes the invoice (the route runs), then answers 503, once.
  static RouteOverride madeThen503() {
    RouteOverride o = office::reply(Json{{"message", "Service Unavailable"}}, 0, 1, 503);
    o.runRoute = true;
    return o;
  }
};
