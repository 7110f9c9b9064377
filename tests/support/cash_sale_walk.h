#pragma once
// A guest's cash sale walked through the real window as a cashier does it: the code scanned on the Sales page,
// Checkout, "ID CHECKED", the Cash tile, the quick amount at or above what is due, Tender, the result page, back to
// the Sales page.
// Each step waits for what it leads to and says false when that did not come; a suite checks what it needs
// between the steps. The silent back office's suite and bench_silent_sale walk it.
//
//   cash_sale::Walk walk{nav};
//   QVERIFY(walk.ready());
//   QVERIFY(walk.scan(code));
//   QVERIFY(walk.checkout());
//   CheckoutScreen *page = walk.checkoutPage();
//   QVERIFY(walk.payInCash());             // or walk.payOn("Debit", 100) for an amount keyed on a tile
//   QVERIFY(walk.resultPage(60000));
//   QVERIFY(walk.backToSales());
#include "app/components/app_navigator.h"
#include "app/components/modal_dialog.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/pages/home_screen/home_screen.h"
#include "app/pages/sales_screen/cart/cart_widget.h"
#include "app/pages/sales_screen/cart/saved_cart_details.h"
#include "app/pages/sales_screen/product_details/checkout_screen.h"
#include "app/pages/sales_screen/product_details/custom_numpad.h"
#include "app/pages/sales_screen/sale_transaction_result.h"
#include "app/pages/sales_screen/sales_screen.h"
#include "app/widget/barcode_scanner_toggle.h"
#include "app/widget/common_button.h"
#include "core/money.h"
#include "core/registry.h"

#include <QAbstractButton>
#include <QTest>
#include <QToolButton>

namespace cash_sale {

// The open dialog's content of type T (nullptr when none is open).
template <class T> T *openDialog() {
  for (DialogBarrier *b : DialogBarrier::openDialogs()) {
    if (auto *t = qobject_cast<T *>(b->content())) return t;
    if (b->content())
      if (auto *inner = b->content()->findChild<T *>()) return inner;
  }
  return nullptr;
}

// A tap in the middle of a button.
inline void tap(QAbstractButton *b) {
  if (b) QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
}

struct Walk {
  AppNavigator *nav;

  // The home screen on top (the result page's "Back To Sales" opens it afresh).
  HomeScreen *home() const { return qobject_cast<HomeScreen *>(nav->currentScreen()); }
  SalesScreen *sales() const { return home() ? home()->findChild<SalesScreen *>() : nullptr; }
  CartWidget *cart() const { return home() ? home()->findChild<CartWidget *>() : nullptr; }
  SavedCartDetails *summary() const { return cart() ? cart()->summary() : nullptr; }
  CheckoutScreen *checkoutPage() const { return qobject_cast<CheckoutScreen *>(nav->currentScreen()); }
  // The payment tile of the mode named `name` on the checkout page (nullptr when it shows none).
  QToolButton *tile(const QString &name) const {
    CheckoutScreen *page = checkoutPage();
    return page ? page->findChild<QToolButton *>(QStringLiteral("tile_") + name) : nullptr;
  }

  // The Sales page is ready for a scan: its list is loaded and the cart shows its content.
  bool ready() const {
    return QTest::qWaitFor([this] { return sales() && sales()->firstLoadDone() && summary() && summary()->isLoaded(); },
                           20000);
  }

  // The code scanned through the scanner field of the Sales page once it is ready; true once the cart holds one
  // more line or one more unit.
  bool scan(const QString &code) const {
    if (!ready()) return false;
    SalesScreen *page = sales();
    SalesController *sale = Get::find<SalesController>();
    const auto units = [sale] {
      double n = 0;
      for (const ProductItem &l : sale->activeCartItems.value()) n += l.qty;
      return n;
    };
    const double before = units();
    BarcodeScannerToggle *toggle = page->scannerToggle();
    toggle->setFocus();
    QTest::keyClicks(toggle, code);
    QTest::keyClick(toggle, Qt::Key_Return);
    return QTest::qWaitFor([&] { return units() > before; }, 20000);
  }

  // Checkout as a guest with the ID checked; true once the checkout page is on screen (it opens when the totals
  // are worked out).
  bool checkout(int timeoutMs = 60000) const {
    if (!QTest::qWaitFor([this] { return cart() && cart()->isVisible() && cart()->summary()->checkoutButton()->isVisible(); },
                         20000))
      return false;
    CartWidget *c = cart();
    if (!Get::find<SalesController>()->isGuestCustomer.value()) tap(c->guestChip());
    tap(c->summary()->checkoutButton());
    if (!QTest::qWaitFor([] { return openDialog<AgeVerificationDialog>() != nullptr; }, 20000)) return false;
    tap(openDialog<AgeVerificationDialog>()->checkedButton());
    return QTest::qWaitFor([this] { return nav->currentRoute() == QLatin1String("/checkout") && checkoutPage(); },
                           timeoutMs);
  }

  // The Cash tile, its second quick amount (the next multiple of $5 at or above the amount to pay) and Tender;
  // true once Tender is tapped.
  bool payInCash() const {
    CheckoutScreen *page = checkoutPage();
    if (!page || !QTest::qWaitFor([this] { return tile(QStringLiteral("Cash")) != nullptr; }, 20000)) return false;
    tap(tile(QStringLiteral("Cash")));
    if (!QTest::qWaitFor([page] { return page->numpad() != nullptr; }, 10000)) return false;
    page->numpad()->tapKey(QStringLiteral("q1"));
    QTest::mouseClick(page->numpad()->tenderButton(), Qt::LeftButton);
    return true;
  }

  // `cents` keyed on the numpad of the tile named `name` (its prefilled amount cleared first), then the numpad's
  // Tender or Confirm; true once tapped.
  bool payOn(const QString &name, qint64 cents) const {
    CheckoutScreen *page = checkoutPage();
    if (!page || !QTest::qWaitFor([&] { return tile(name) != nullptr; }, 20000)) return false;
    tap(tile(name));
    if (!QTest::qWaitFor([page] { return page->numpad() != nullptr; }, 10000)) return false;
    tap(page->numpad()->findChild<QAbstractButton *>(QStringLiteral("numpadClear")));
    for (const QChar c : money::centsText(cents))
      page->numpad()->tapKey(c == QLatin1Char('.') ? QStringLiteral("dot") : QString(c));
    QTest::mouseClick(page->numpad()->tenderButton(), Qt::LeftButton);
    return true;
  }

  // The result page of the sale.
  bool resultPage(int timeoutMs) const {
    return QTest::qWaitFor([this] { return nav->currentRoute() == QLatin1String("/sale_result"); }, timeoutMs);
  }
  SalesTransactionScreen *result() const { return qobject_cast<SalesTransactionScreen *>(nav->currentScreen()); }

  // "Back to Sales" on the result page; true once the home screen is shown again with an empty cart.
  bool backToSales() const {
    SalesTransactionScreen *page = result();
    if (!page) return false;
    tap(page->backToSalesButton());
    return QTest::qWaitFor([this] {
      return nav->currentRoute() == QLatin1String("/home") && Get::find<SalesController>()->activeCartItems.value().isEmpty();
    }, 20000);
  }
};

} // namespace cash_sale
