// What the cashier reads is what the sale charges: real catalogue items of the local back office scanned into
// the cart (its promotions and tax routes answering, or its tax route failing), discounts given through the
// discount dialog, then the cart panel's lines and summary and the checkout's lines and rows read as the
// cashier sees them. Each surface shows the sale controller's figures, and its rows add up to its total.
#include <QtTest>
#include "core/json.h"

#include "app/components/elided_label.h"
#include "app/components/modal_dialog.h"
#include "app/components/overlay_layer.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/product_sync/catalogue_download.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/pages/sales_screen/cart/cart_item.h"
#include "app/pages/sales_screen/cart/cart_widget.h"
#include "app/pages/sales_screen/cart/discount_dialog.h"
#include "app/pages/sales_screen/cart/saved_cart_details.h"
#include "app/pages/sales_screen/components/product_item_wrapper.h"
#include "app/pages/sales_screen/product_details/checkout_screen.h"
#include "core/money.h"
#include "support/process_guard.h"
#include "support/sale_services.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/ui_actions.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/taxes/tax_hive_storage.h"
#include "utils/repository/settings_repository.h"

#include <QCoroTask>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A price label: "2" + the item's supplier SKU + the price in cents (5 digits) + the UPC check digit.
QString priceLabel(int supplierSku, int cents) {
  const QByteArray eleven = "2" + QByteArray::number(supplierSku) + QByteArray::number(cents).rightJustified(5, '0');
  int odd = 0, even = 0;
  for (int i = 0; i < eleven.size(); ++i) (i % 2 == 0 ? odd : even) += eleven[i] - '0';
  return QString::fromLatin1(eleven + char('0' + (10 - (odd * 3 + even) % 10) % 10));
}

// Catalogue items of the local back office (seed 1): their UPCs.
const QString kFlower = QStringLiteral("611000000015");   // ITM-000001 Flower, 38.99, 10 % promotion
const QString kEdible = QStringLiteral("611000000046");   // ITM-000004 Edibles, 12.99
const QString kEdible2 = QStringLiteral("611000000145");  // ITM-000014 Edibles, 6.99
const QString kBeverage = QStringLiteral("611000000053"); // ITM-000005 Beverages, 5.99, deposit 0.10

// "$ 12.34", "-$ 2.00", "+$1.30", "$12.34" as cents.
qint64 centsOf(QString text) {
  text.remove(QLatin1Char('$')).remove(QLatin1Char(' ')).remove(QLatin1Char('+'));
  const auto d = money::decimalOfText(text);
  return d ? money::roundToCents(*d) : -999999;
}

} // namespace

class TestShownFigures : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first member: it goes last
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  RecordingNavigator m_nav;
  SalesController *m_sale = nullptr;
  ProductController *m_product = nullptr;
  QWidget *m_window = nullptr;
  CartWidget *m_panel = nullptr;

  SalesController &sale() { return *m_sale; }
  void settle() { QCoro::waitFor(sale().waitForTotals()); }
  SavedCartDetails *summary() { return m_panel->summary(); }
  void scan(const QString &code) {
    QCoro::waitFor(m_product->handleAddToCartOnScannedValue(nullptr, code));
    settle();
  }
  template <class T> T *openDialog() {
    T *found = nullptr;
    for (DialogBarrier *b : DialogBarrier::openDialogs())
      if (auto *t = qobject_cast<T *>(b->content())) found = t;
    return found;
  }
  void openPanel() {
    m_window = new QWidget;
    m_window->resize(1280, 720);
    overlay::setDefaultHost(m_window);
    auto *l = new QVBoxLayout(m_window);
    l->setContentsMargins(860, 0, 0, 0); // the panel takes the right third, as beside the product list
    m_panel = new CartWidget(m_window);
    l->addWidget(m_panel);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY(summary()->isLoaded());
  }
  // A discount typed in the dialog as a cashier does: the line's (index >= 0) or the cart's ("%" button).
  void discountThroughTheDialog(int line, const QString &percent) {
    if (line >= 0) {
      // Swiped open, then "Discount".
      ProductItemWrapper *w = summary()->lineOf(sale().activeCartItems.value()[line].lineKey())->wrapper();
      w->openSlide();
      click(w->discountAction());
    } else {
      click(summary()->discountButton());
    }
    QTRY_VERIFY(openDialog<DiscountDialog>() && openDialog<DiscountDialog>()->isReady());
    DiscountDialog *d = openDialog<DiscountDialog>();
    QCOMPARE(d->inputSuffix()->text(), QStringLiteral("%"));
    d->discountInput()->selectAll();
    QTest::keyClicks(d->discountInput(), percent);
    click(d->submitButton());
    QTRY_VERIFY(!hasOpenDialog());
    settle();
  }
  QStringList unreadable(const QString &where, QWidget *root) {
    QStringList faults;
    for (const QString &f : screen_checks::clippedTexts(root)) faults << where + ": clipped: " + f;
    for (const QString &f : screen_checks::lowContrastTexts(root)) faults << where + ": contrast: " + f;
    for (const QString &f : screen_checks::outside(root, root->rect())) faults << where + ": outside: " + f;
    return faults;
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSaleServices(m_stores, m_office, m_toasts, m_nav, nullptr);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    m_sale = registerSaleControllers();
    m_product = Get::find<ProductController>();
    SavedCartDetails::setRevealDelay(std::chrono::milliseconds(0));
    // What the terminal's synchronisation stores: the catalogue, the item groups, the tax tables, the
    // price-label rule. The offline tax calculator works from these.
    QVERIFY(QCoro::waitFor(downloadCatalogue(nullptr, {})).completed);
    QCoro::waitFor(Get::find<ProductGridController>()->getAllItemsGroup());
    TaxHiveStorage taxes = QCoro::waitFor(TaxHiveStorage::init());
    QCoro::waitFor(taxes.loadAllTaxRelatedDataFromApi(nullptr));
    QCoro::waitFor(SettingsRepository::refreshEmbeddedBarcode());
    Get::find<CashController>()->isDrawerOpened = true;
  }
  void init() {
    m_office.clearOverrides();
    QCoro::waitFor(sale().deleteCArt());
    sale().clearSelectedCustomer();
    settle();
  }
  void cleanup() {
    closeAllDialogs();
    settle();
    delete m_window;
    m_window = nullptr;
    m_panel = nullptr;
  }
  void cleanupTestCase() {
    m_guard.reset();
    m_office.stop();
  }

  // Each row: a cart as the cashier builds it, after an earlier cart whose tax the back office worked out;
  // what the cart line, the cart summary and the checkout then show.
  void shownAsCharged_data() {
    QTest::addColumn<QStringList>("scans");
    QTest::addColumn<int>("discountLine");      // -1: the whole cart; -2: no discount
    QTest::addColumn<QString>("discountPercent");
    QTest::addColumn<bool>("taxServiceDown");
    QTest::addColumn<QStringList>("lines");      // each line's price on the cart panel and the checkout
    QTest::addColumn<QStringList>("struck");     // each line's struck list amount ("" none)
    QTest::addColumn<QStringList>("promotions"); // each checkout line's promotions
    QTest::addColumn<QString>("subTotal");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QStringList>("taxRows"); // the checkout's tax rows "label=amount"
    QTest::addColumn<QString>("total");

    // 50 % of a $5.85 price label is 2.925: the line shows and is charged 2.93. GST 5 % and PST 7 %
    // (no excise on accessories): 0.15 + 0.21.
    QTest::newRow("half of 5.85 on a label")
        << QStringList{priceLabel(10010, 585)} << 0 << "50" << false << QStringList{"$2.93"} << QStringList{"$5.85"}
        << QStringList{"Promotions: No promotions"} << "$ 2.93" << "-$ 0.00"
        << QStringList{"GST 5%=+$ 0.15", "PST 7%=+$ 0.21"} << "$ 3.29";
    // 10 % off 12.99 + 6.99 = 19.98 is 2.00, shared 1.30 / 0.70: the lines as shown add up to the Sub Total
    // (base_total 17.98), the discount included in it; each line is taxed after its share (GST 0.58 + 0.31).
    QTest::newRow("ten percent off the cart")
        << QStringList{kEdible, kEdible2} << -1 << "10" << false << QStringList{"$11.69", "$6.29"}
        << QStringList{"$12.99", "$6.99"} << QStringList{"Promotions: No promotions", "Promotions: No promotions"}
        << "$ 17.98" << "-$ 2.00" << QStringList{"GST 5%=+$ 0.89", "PST 7%=+$ 1.26", "Excise Duty 10%=+$ 1.80"}
        << "$ 21.93";
    // The Flower promotion prices 38.99 at 35.09; the tax rows keep their own rates, and the edible lists no
    // promotion. GST 1.75 + 0.65, PST 2.46 + 0.91, excise 3.51 + 1.30.
    QTest::newRow("a promotion lowers one line")
        << QStringList{kFlower, kEdible} << -2 << "" << false << QStringList{"$35.09", "$12.99"}
        << QStringList{"$38.99", ""} << QStringList{"Promotions: Flower Friday 10% off", "Promotions: No promotions"}
        << "$ 48.08" << "-$ 0.00" << QStringList{"GST 5%=+$ 2.40", "PST 7%=+$ 3.37", "Excise Duty 10%=+$ 4.81"}
        << "$ 58.66";
    // The tax service fails: this terminal's tables work out the tax of these lines (5.99 + 0.10 deposit:
    // 0.30 + 0.42 + 0.60), never the earlier cart's.
    QTest::newRow("tax service down")
        << QStringList{kBeverage} << -2 << "" << true << QStringList{"$5.99"} << QStringList{""}
        << QStringList{"Promotions: No promotions"} << "$ 5.99" << "-$ 0.00"
        << QStringList{"GST 5%=+$ 0.30", "PST 7%=+$ 0.42", "Excise Duty 10%=+$ 0.60"} << "$ 7.41";
  }
  void shownAsCharged() {
    QFETCH(QStringList, scans);
    QFETCH(int, discountLine);
    QFETCH(QString, discountPercent);
    QFETCH(bool, taxServiceDown);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, struck);
    QFETCH(QStringList, promotions);
    QFETCH(QString, subTotal);
    QFETCH(QString, discount);
    QFETCH(QStringList, taxRows);
    QFETCH(QString, total);

    // An earlier cart, taxed by the back office.
    scan(kFlower);
    QVERIFY(sale().taxNote().isEmpty());
    const qint64 earlierTax = sale().totals().tax;
    QVERIFY(earlierTax > 0);
    QCoro::waitFor(sale().deleteCArt());
    settle();

    if (taxServiceDown) {
      RouteOverride down;
      down.status = 503;
      down.json = Json{{"message", "tax service unavailable"}};
      m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", down);
    }
    for (const QString &code : scans) scan(code);
    QCOMPARE(sale().activeCartItems.value().size(), lines.size());
    openPanel();
    if (discountLine != -2) discountThroughTheDialog(discountLine, discountPercent);

    const SaleFigures f = sale().figures();
    const TotalCartData &doc = *sale().activeCartData.value().data;
    // The controller's figures are what the sale charges (its document is what the invoice is made from).
    QCOMPARE(f.grand, money::toCents(doc.grand_total.value()));
    QCOMPARE(f.subTotal, money::toCents(doc.base_total.value()));
    QCOMPARE(f.tax, money::toCents(doc.total_taxes_and_charges.value()));
    if (taxServiceDown) QVERIFY(f.tax != earlierTax);

    // The cart panel: each line, then the summary.
    const QList<ProductItem> items = sale().activeCartItems.value();
    qint64 linesSum = 0;
    for (int i = 0; i < items.size(); ++i) {
      CartItem *line = summary()->lineOf(items[i].lineKey());
      QVERIFY(line);
      QCOMPARE(line->priceLabel()->text(), lines[i]);
      QCOMPARE(line->regularPriceLabel()->isVisibleTo(line), !struck[i].isEmpty());
      if (!struck[i].isEmpty()) QCOMPARE(line->regularPriceLabel()->text(), struck[i]);
      QCOMPARE(centsOf(line->priceLabel()->text()), f.lines[i].shown);
      linesSum += centsOf(line->priceLabel()->text());
    }
    summary()->setExpanded(true);
    QCOMPARE(summary()->headerTitle()->text(), QStringLiteral("Sub Total"));
    QCOMPARE(summary()->headerValue()->text(), subTotal);
    QCOMPARE(linesSum, centsOf(subTotal));
    auto rowValue = [this](const char *title) { return summary()->row(QString::fromLatin1(title))->valueLabel()->text(); };
    QCOMPARE(rowValue("Discount (Included)"), discount);
    const QString bareTotal = QString(total).remove(QLatin1Char(' '));
    QCOMPARE(rowValue("Final Total"), bareTotal);
    // Sub Total + tax + deposits - reward is the Final Total.
    QCOMPARE(centsOf(subTotal) + centsOf(rowValue("Tax")) + centsOf(rowValue("All Deposits")), centsOf(total));
    QCOMPARE(summary()->taxNoteLabel()->isVisibleTo(m_panel), taxServiceDown);
    if (taxServiceDown) QCOMPARE(summary()->taxNoteLabel()->text(), QStringLiteral("Tax worked out on this terminal"));
    QStringList faults = unreadable(QStringLiteral("cart panel"), m_window);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    saveScreenshot(m_window, "cart-" + name);

    // The checkout.
    auto *checkout = new CheckoutScreen(true, m_window);
    checkout->resize(m_window->size());
    checkout->show();
    QTRY_VERIFY(checkout->findChild<QLabel *>("invoiceTotal"));
    auto label = [checkout](const char *objectName) {
      auto *l = checkout->findChild<QLabel *>(QString::fromLatin1(objectName));
      return l ? l->text() : QStringLiteral("<none>");
    };
    QCOMPARE(label("subTotal"), subTotal);
    QCOMPARE(label("discount"), discount);
    QCOMPARE(label("invoiceTotal"), total);
    QCOMPARE(label("amountToPay"), QStringLiteral("$") + money::centsText(f.grand));
    const QList<QWidget *> panels = checkout->findChildren<QWidget *>("checkoutItem");
    QCOMPARE(panels.size(), lines.size());
    qint64 checkoutLines = 0;
    for (int i = 0; i < panels.size(); ++i) {
      QCOMPARE(panels[i]->findChild<QLabel *>("lineAmount")->text(), lines[i]);
      QCOMPARE(panels[i]->findChild<QLabel *>("linePromotions")->text(), promotions[i]);
      auto *was = panels[i]->findChild<QLabel *>("lineWas");
      QCOMPARE(was ? was->text() : QString(), struck[i]);
      checkoutLines += centsOf(panels[i]->findChild<QLabel *>("lineAmount")->text());
    }
    QCOMPARE(checkoutLines, centsOf(subTotal));
    QStringList shownRows;
    qint64 taxSum = 0;
    for (QWidget *row : checkout->findChildren<QWidget *>()) {
      auto *value = row->findChild<QLabel *>("taxRow", Qt::FindDirectChildrenOnly);
      auto *caption = row->findChild<ElidedLabel *>("taxRowCaption", Qt::FindDirectChildrenOnly);
      // The rows the page shows (it makes them again as its lines come: the ones replaced are hidden).
      if (!value || !caption || !row->isVisibleTo(checkout)) continue;
      shownRows << caption->text() + "=" + value->text();
      taxSum += centsOf(value->text());
    }
    QCOMPARE(shownRows, taxRows);
    QCOMPARE(taxSum, f.tax);
    QCOMPARE(centsOf(label("subTotal")) + taxSum + centsOf(label("deposits")), centsOf(label("invoiceTotal")));
    auto *note = checkout->findChild<QLabel *>("checkoutTaxNote");
    QCOMPARE(note->isVisibleTo(checkout), taxServiceDown);
    if (taxServiceDown) QCOMPARE(note->text(), QStringLiteral("Tax worked out on this terminal"));
    faults << unreadable(QStringLiteral("checkout"), checkout);
    saveScreenshot(checkout, "checkout-" + name);
    delete checkout;
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
  }
};

QTEST_MAIN(TestShownFigures)
#include "test_shown_figures.moc"
