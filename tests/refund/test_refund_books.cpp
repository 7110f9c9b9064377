// What the back office books is the money that moved. A mixed sale posted through this checkout (flower with
// its excise, an accessory without, a can with its deposit, two price labels of one item, 2.5 units of a
// weighed item, a cart discount and a reward), on a terminal that keeps the catalogue and the tax tables as a
// synchronised one does, refunded through the refund page as a cashier does it: each line alone, and all the
// lines one by one in random order (paid in cash, and on Debit with each refund back on the card terminal). Every refund is accepted; its return invoice books what was paid back, to
// the cent; only the returned row's refunded quantity moves; the refund requests carry each row's own id and
// a fraction as a decimal; and the refunds of the whole sale add up to its grand total. A line whose item the
// terminal's catalogue lacks is refunded alone as the back office books it.
#include "app/components/elided_label.h"
#include "app/components/custom_dropdown.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_payment_state.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/customer_records.h"
#include "app/pages/invoice_screen/invoice_refund_screen.h"
#include "app/pages/sales_screen/product_details/checkout_screen.h"
#include "app/pages/invoice_screen/refunds/invoice_refund_payment_screen.h"
#include "app/pages/invoice_screen/refunds/invoice_refund_products_screen.h"
#include "core/json.h"
#include "core/money.h"
#include "core/registry.h"
#include "support/waits.h"
#include "support/sale_suite.h"
#include "support/screenshots.h"
#include "support/ui_actions.h"
#include "support/back_office_reads.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/taxes/tax_calculator.h"

#include "refund_fixture.h"
#include "refund_pages.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTextDocumentFragment>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <functional>

class TestRefundBooks : public QObject, public SaleSuite {
  Q_OBJECT
  QWidget m_window;
  QPointer<InvoiceRefundScreen> m_page;

  // The sale: per cart line, its item code and what the back office names its row.
  struct Sold {
    QString name;
    qint64 grand = 0;
    QStringList taxLabels; // the tax rows as the cart's tax dialog and the checkout page name them
  };

  // The cart: flower at 38.99, an accessory at 12.50, two cans at 4.99 with a 0.10 deposit each, two price
  // labels of one pre-roll item (38.99 and 3.10), 2.5 units of another flower at 10.01; 5.00 off the cart, and a
  // $4.00 reward. Paid in cash, or on Debit (approved by the card terminal).
  // `checkoutTaxRows`: the tax rows the checkout page names, read from the page opened over the cart (and a
  // picture of it kept) before the sale. `accessory`: the second line's item (the rolling tray, else an item of
  // that code and name the back office does not know).
  Sold sellTheMixedCart(bool card = false, QStringList *checkoutTaxRows = nullptr, const char *accessoryCode = "ITM-000010",
                        const char *accessory = "Rolling Tray") {
    Json first = cartLine("ITM-000002", "Pre-Roll Pack", 1, 38.99, 0.0);
    first["price_label"] = "212345038991#1";
    Json second = cartLine("ITM-000002", "Pre-Roll Pack", 1, 3.10, 0.0);
    second["price_label"] = "212345003100#1";
    const Json lines = Json::array({cartLine("ITM-000001", "Flower 3.5g", 1, 38.99, 0.0),
                                    cartLine(accessoryCode, accessory, 1, 12.5, 0.0),
                                    cartLine("ITM-000005", "Sparkling Tonic", 2, 4.99, 0.1), first, second,
                                    cartLine("ITM-000011", "Loose Flower", 2.5, 10.01, 0.0)});
    GetCustomerData customer = customerWithPoints();
    customer.name = QStringLiteral("Ada Lovelace");
    m_sale->selectedCustomer.set(customer);
    saveCartToMemory(Json{{"items", lines}, {"taxes", Json::array()}, {"discount_amount", 5.0}});
    QCoro::waitFor(m_sale->getCartData());
    m_sale->applyReward(customer_records::readReward(
        Json{{"id", "R-4"}, {"name", "$4 off"}, {"discount_type", "$"}, {"discount_amount", 4}, {"item_value", 4}}));
    QCoro::waitFor(m_sale->waitForTotals());
    Sold sold;
    sold.grand = money::toCents(m_sale->activeCartData.value().data->grand_total.value_or(0));
    for (const sale::TaxRowFigures &t : m_sale->figures().taxes) sold.taxLabels << t.label;
    if (checkoutTaxRows) {
      auto *page = new CheckoutScreen(true, &m_window);
      m_window.layout()->addWidget(page);
      page->show();
      if (QTest::qWaitFor([page] { return page->findChild<QToolButton *>(QStringLiteral("tile_Cash")) != nullptr; }, 10000)) {
        settle();
        const QList<ElidedLabel *> captions = page->findChildren<ElidedLabel *>(QStringLiteral("taxRowCaption"));
        for (ElidedLabel *l : captions) *checkoutTaxRows << l->text();
        // The summary scrolled down to its tax rows for the picture.
        for (QScrollArea *area : page->findChildren<QScrollArea *>())
          if (!captions.isEmpty() && area->isAncestorOf(captions.last())) area->ensureWidgetVisible(captions.last());
        settle();
        saveScreenshot(&m_window, QStringLiteral("checkout_tax_rows"));
      }
      delete page;
    }
    CheckoutState checkout(true);
    QCoro::waitFor(checkout.open());
    const int mode = sale_builders::paymentIndex(checkout, card ? "Debit" : "Cash");
    if (mode >= 0) {
      checkout.select(mode);
      if (card) {
        QCoro::waitFor(checkout.confirm(money::fromCents(sold.grand)));
        if (QTest::qWaitFor([&] { return checkout.isLocked(mode); }, 10000))
          QCoro::waitFor(checkout.confirmTenderDirectly());
      } else {
        checkout.setAllowTender(true);
        QCoro::waitFor(checkout.confirm(money::fromCents(sold.grand)));
      }
      const std::optional<SaleResultArgs> args = waitForSaleResult(m_nav, 10000);
      if (args && args->isSuccess) sold.name = args->invoice.name.value_or(QString());
    }
    m_nav.clear();
    m_sale->selectedCustomer.set(std::nullopt);
    m_sale->removeReward();
    QCoro::waitFor(m_sale->waitForTotals());
    return sold;
  }

  // The invoice as the back office keeps it.
  Json kept(const QString &name) const { return invoiceBooked(name); }
  // The refunded quantity of each row, in millionths.
  QList<qint64> refundedPerRow(const QString &name) const {
    QList<qint64> out;
    const Json inv = kept(name);
    for (const Json &row : json::at(inv, "items"))
      out << qint64(std::llround(row.value("refunded_item_qty", Json(0)).get<double>() * 1e6));
    return out;
  }

  InvoiceRefundProductsScreen *products() { return refund_pages::products(m_page); }
  InvoiceRefundPaymentScreen *payment() { return refund_pages::payment(m_page); }

  // Refunds the whole rest of row `row` of the invoice through the refund page, in cash, and checks what the
  // back office booked: the request names the row and its quantity as it is, the refund is accepted, its return
  // invoice's grand total is what the cashier paid back, and only that row's refunded quantity moved. What was
  // paid back, in cents (-1 when a step failed).
  qint64 refundRow(const QString &name, int row, const std::function<void(InvoiceRefundProductsScreen *)> &lines = {}) {
    const QList<qint64> before = refundedPerRow(name);
    const Json rows = json::at(kept(name), "items");
    const Json rowKept = rows.is_array() && size_t(row) < rows.size() ? rows[size_t(row)] : Json();
    if (before.size() != 6 || !rowKept.is_object()) return -1;
    m_nav.clear();
    m_office.clearJournal();
    m_page = new InvoiceRefundScreen(name, [] {}, &m_window);
    m_window.layout()->addWidget(m_page);
    m_page->show();
    const auto done = qScopeGuard([this] { delete m_page; });
    InvoiceRefundProductsScreen *p = products();
    if (!p) return -1;
    if (lines) lines(p);
    QCheckBox *box = p->findChild<QCheckBox *>(QStringLiteral("refundSelect_%1").arg(row));
    if (!box) return -1;
    click(box);
    const RefundItem line = *Get::find<RefundController>()->refundItemAt(row);
    if (!line.isSelected) return -1;
    click(p->nextButton());
    InvoiceRefundPaymentScreen *pay = payment();
    if (!pay) return -1;
    pay->dropdown()->choose(1); // the mode the sale was paid with: the whole refund
    const qint64 total = pay->state()->totalCents();
    click(pay->refundButton());
    // A card refund waits for the terminal's approval and the card's record first.
    const std::optional<SaleResultArgs> args = waitForSaleResult(m_nav, 30000);
    const QString step = QStringLiteral("row %1 (%2) of %3: ").arg(row).arg(line.name, name);
    if (!args) {
      qWarning().noquote() << step << "no result page:" << m_toasts.messages().join(" | ");
      return -1;
    }
    // The request: the row's item, what is left of the row as the back office keeps it (2.5 stays 2.5, a whole
    // number stays whole), the row's own id last.
    const Json refunds = postsTo("/refund");
    if (refunds.size() != 1) return -1;
    const Json &sent = refunds[0]["refund_items"];
    const qint64 left = qint64(std::llround(rowKept["qty"].get<double>() * 1e6)) -
                        qint64(std::llround(rowKept.value("refunded_item_qty", Json(0)).get<double>() * 1e6));
    const Json leftQty = left % 1000000 == 0 ? Json(left / 1000000) : Json(double(left) / 1e6);
    const Json want =
        Json::array({Json{{"item_code", rowKept["item_code"]}, {"qty", leftQty}, {"invoice_item", rowKept["name"]}}});
    if (json::dump(sent) != json::dump(want)) {
      qWarning().noquote() << step << "sent" << json::dump(sent) << "not" << json::dump(want);
      return -1;
    }
    // The return invoice books what was paid back, to the cent, and says nothing else was booked.
    const Json returned = resultInvoice(*args);
    const qint64 booked = -money::toCents(json::at(returned, "grand_total").get<double>());
    if (booked != total || args->paidBackCents != std::optional<qint64>(total) || args->bookedCents) {
      qWarning().noquote() << step << "booked" << booked << "paid back" << total;
      return -1;
    }
    // Only the returned row's refunded quantity moved, by what was returned.
    QList<qint64> after = refundedPerRow(name);
    QList<qint64> expected = before;
    expected[row] += line.chosenUnits();
    if (after != expected) {
      qWarning().noquote() << step << "refunded quantities" << after << "not" << expected;
      return -1;
    }
    return total;
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSuite();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(refund_fixture::keepTheTerminalsTables());
    new QVBoxLayout(&m_window);
    m_window.layout()->setContentsMargins(0, 0, 0, 0);
    m_window.resize(1280, 720);
    m_window.show();
  }
  void init() { startCase(); }
  void cleanup() { endCase(); }
  void cleanupTestCase() {
    ProductStorageImp::init().clearAllData();
    stopSuite();
  }

  // The sale is what was meant: six rows, the two labels rows of their own, the taxes and the deposit booked.
  void theSaleAsBooked() {
    const Sold sold = sellTheMixedCart();
    QVERIFY(!sold.name.isEmpty());
    const Json inv = kept(sold.name);
    QStringList rows;
    for (const Json &row : inv["items"]) rows << json::str(row, "name");
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows[4], rows[3] + QStringLiteral(" #2"));
    QCOMPARE(inv["items"][5]["qty"], Json(2.5));
    QStringList heads;
    for (const Json &t : inv["taxes"]) heads << json::str(t, "accountHead");
    QVERIFY2(heads.contains(QStringLiteral("Cannabis Excise")), qPrintable(heads.join(", ")));
    QCOMPARE(money::toCents(inv["all_deposits"].get<double>()), 20);
    QVERIFY(money::toCents(inv["discount_amount"].get<double>()) > 0);
    QCOMPARE(json::str(inv, "reward_redeem_id"), QStringLiteral("R-4"));
  }

  // One name for each tax row on every screen: the back office's display name of the tax (its tax list, as this
  // terminal keeps it), which the invoice it booked carries as the row's "description" beside the account; the
  // cart and the checkout name the rows so, and the refund page names them the same, in the same order, on both
  // of its steps; the account's name ("Cannabis Excise") is shown nowhere.
  void oneNameForEachTaxRow() {
    QStringList checkoutRows;
    const Sold sold = sellTheMixedCart(false, &checkoutRows);
    QVERIFY(!sold.name.isEmpty());
    QHash<QString, QString> displayName;
    for (const TaxModal &t : TaxHiveStorage::getAllTaxRelatedData().taxes) displayName.insert(t.name, t.display_name);
    QStringList booked;
    const Json invoice = kept(sold.name);
    for (const Json &row : invoice["taxes"]) {
      QCOMPARE(json::str(row, "description"), displayName.value(json::str(row, "accountHead")));
      booked << json::str(row, "description");
    }
    QVERIFY2(booked.contains(QStringLiteral("Excise Duty 10%")), qPrintable(booked.join(", ")));
    QCOMPARE(sold.taxLabels, booked);
    QCOMPARE(checkoutRows, booked);

    m_page = new InvoiceRefundScreen(sold.name, [] {}, &m_window);
    m_window.layout()->addWidget(m_page);
    m_page->show();
    const auto done = qScopeGuard([this] { delete m_page; });
    InvoiceRefundProductsScreen *p = products();
    QVERIFY(p);
    for (int row = 0; row < p->table()->rowCount(); ++row)
      click(p->findChild<QCheckBox *>(QStringLiteral("refundSelect_%1").arg(row)));
    QStringList shown;
    for (QLabel *part : p->partLabels())
      if (part->objectName() == QLatin1String("refundTaxShare"))
        shown << QTextDocumentFragment::fromHtml(part->text()).toPlainText().section(QStringLiteral(" : "), 0, 0);
    QCOMPARE(shown, booked);
    const auto accountNowhere = [](QWidget *step) {
      for (QLabel *l : step->findChildren<QLabel *>())
        if (l->text().contains(QStringLiteral("Cannabis Excise"))) return false;
      return true;
    };
    QVERIFY(accountNowhere(p));
    settle(); // the rows shown since the last change are drawn too
    saveScreenshot(&m_window, QStringLiteral("refund_tax_rows"));
    click(p->nextButton());
    InvoiceRefundPaymentScreen *pay = payment();
    QVERIFY(pay);
    QStringList summary;
    for (QLabel *l : pay->findChildren<QLabel *>()) summary << l->text();
    for (const QString &name : booked) QVERIFY2(summary.contains(name), qPrintable(summary.join(" | ")));
    QVERIFY(accountNowhere(pay));
    settle(); // the rows shown since the last change are drawn too
    saveScreenshot(&m_window, QStringLiteral("refund_payment_tax_rows"));
  }

  // Each line alone, the first refund of its sale: accepted, booked as paid back.
  void eachLineAlone_data() {
    QTest::addColumn<int>("row");
    const char *rows[] = {"flower", "accessory", "cans with a deposit", "first label", "second label", "2.5 units"};
    for (int i = 0; i < 6; ++i) QTest::newRow(rows[i]) << i;
  }
  void eachLineAlone() {
    QFETCH(int, row);
    const Sold sold = sellTheMixedCart();
    QVERIFY(!sold.name.isEmpty());
    const qint64 total = refundRow(sold.name, row);
    QVERIFY2(total > 0, qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(refundsOf(sold.name), 1);
  }

  // A line whose item the terminal's catalogue lacks (gone from it since the sale, as an item newer than the last
  // synchronisation is missing): the refund asks the back office for the item and shares the tax rows by its
  // group, as the back office books the return. Refunded alone, that line or the flower beside it is accepted,
  // and the return invoice books what was paid back. An item the back office does not know either is shared by
  // amount on both sides, and the page names it.
  void aLineTheTerminalDoesNotKnow_data() {
    QTest::addColumn<bool>("officeKnows");
    QTest::addColumn<int>("row");
    QTest::newRow("gone from the catalogue: that line alone") << true << 1;
    QTest::newRow("gone from the catalogue: the flower alone") << true << 0;
    QTest::newRow("known to neither: that line alone") << false << 1;
    QTest::newRow("known to neither: the flower alone") << false << 0;
  }
  void aLineTheTerminalDoesNotKnow() {
    QFETCH(bool, officeKnows);
    QFETCH(int, row);
    const Sold sold = officeKnows ? sellTheMixedCart() : sellTheMixedCart(false, nullptr, "ITM-NEW-GRINDER", "Grinder");
    QVERIFY(!sold.name.isEmpty());
    // The terminal's catalogue without the rolling tray; put back whole after the case.
    const auto restore = qScopeGuard([] { QVERIFY(refund_fixture::keepTheTerminalsTables()); });
    Json rows = back_office_reads::catalogueRows(0);
    QVERIFY(rows.is_array() && !rows.empty());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const Json &r) { return r.value("item_code", Json()) == "ITM-000010"; }),
               rows.end());
    QVERIFY(CatalogueStore::beginGeneration() && CatalogueStore::writeRows(rows) && CatalogueStore::commitGeneration());
    const QString code = officeKnows ? QStringLiteral("ITM-000010") : QStringLiteral("ITM-NEW-GRINDER");
    QVERIFY(!CatalogueStore::itemFirstMatch(code, std::nullopt, std::nullopt));
    QString note = QStringLiteral("<not read>");
    QStringList unreadable;
    const qint64 total = refundRow(sold.name, row, [&](InvoiceRefundProductsScreen *lines) {
      auto *label = lines->findChild<QLabel *>(QStringLiteral("refundTaxesByAmount"));
      note = label && label->isVisible() ? label->text() : QString();
      unreadable = screen_checks::clippedTexts(lines) + screen_checks::lowContrastTexts(lines);
      if (!note.isEmpty()) saveScreenshot(&m_window, QStringLiteral("refund-taxes-shared-by-amount"));
    });
    QVERIFY2(total > 0, qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(refundsOf(sold.name), 1);
    // The item was asked of the back office, as a scan asks for an item the catalogue lacks.
    bool asked = false;
    for (const Json &e : m_office.journal("CATALOGS"))
      asked = asked || (e["method"] == "GET" && QString::fromStdString(e["query"].get<std::string>()).contains("item_code=" + code));
    QVERIFY(asked);
    QCOMPARE(note, officeKnows ? QString() : RefundController::sharedByAmountText({QStringLiteral("Grinder")}));
    QCOMPARE(unreadable, QStringList());
  }

  // A sale paid $20.00 on Debit (approved by the card terminal) and the rest in cash, made through this checkout
  // and refunded line by line through the refund page with the card row picked first: the card row starts with
  // what is left of what the card paid (up to the refund), the cash row with the rest; a card row typed above
  // that is refused with words and sends nothing. Each return invoice books a card row of at most what the card
  // had left and rows that add up to the money paid back; the card terminal refunds exactly the card rows; and
  // together the card gets back what it paid, the cash the rest.
  void splitSaleRefundedWithTheCardRowPrefilled() {
    const std::pair<QString, qint64> sold =
        sell(Json::array({cartLine("ITM-000010", "Rolling Tray", 1, 12.5, 0.0), cartLine("ITM-000001", "Flower 3.5g", 1, 38.99, 0.0)}),
             2000);
    const QString name = sold.first;
    QVERIFY2(!name.isEmpty(), qPrintable(m_toasts.messages().join(" | ")));
    QVERIFY(sold.second > 2000);
    qint64 cardBack = 0, cashBack = 0;
    const auto modeIndex = [](InvoiceRefundPaymentScreen *pay, const char *mode) {
      const QList<DropdownEntry> entries = pay->dropdown()->entries();
      for (int i = 0; i < entries.size(); ++i)
        if (entries[i].label == QLatin1String(mode)) return i;
      return -1;
    };
    // The tray (under $20.00: the card takes it all), then the flower (the card's rest, then cash).
    for (int row : {0, 1}) {
      m_nav.clear();
      m_office.clearJournal();
      m_terminal.clearJournal();
      m_page = new InvoiceRefundScreen(name, [] {}, &m_window);
      m_window.layout()->addWidget(m_page);
      m_page->show();
      const auto done = qScopeGuard([this] { delete m_page; });
      InvoiceRefundProductsScreen *p = products();
      QVERIFY(p);
      click(p->findChild<QCheckBox *>(QStringLiteral("refundSelect_%1").arg(row)));
      click(p->nextButton());
      InvoiceRefundPaymentScreen *pay = payment();
      QVERIFY(pay);
      const qint64 total = pay->state()->totalCents();
      const qint64 cardLeft = 2000 - cardBack;
      const qint64 card = std::min(total, cardLeft);
      pay->dropdown()->choose(modeIndex(pay, "Debit"));
      QCOMPARE(pay->amountFields().value(0)->text(), sale::shortestDouble(money::fromCents(card)));
      if (card < total) {
        // Above what the card has left: refused with words, nothing sent.
        QLineEdit *field = pay->amountFields().value(0);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, money::centsText(cardLeft + 1));
        click(pay->refundButton());
        const QString over = QStringLiteral("Debit paid $20.00 on this invoice ($") + money::centsText(cardBack) +
                             QStringLiteral(" refunded before): at most $") + money::centsText(cardLeft) +
                             QStringLiteral(" can go back to it.");
        QTRY_COMPARE(pay->refusalText()->text(), over);
        QVERIFY(pay->refusalText()->isVisible());
        QCOMPARE(postsTo("/refund").size(), size_t(0));
        QCOMPARE(m_terminal.journal().size(), 0);
        // Back to the pre-filled card row; the cash row takes the rest.
        pay->removeButtons().value(0)->click();
        QTRY_COMPARE(pay->amountFields().size(), 0);
        pay->dropdown()->choose(modeIndex(pay, "Debit"));
        pay->dropdown()->choose(modeIndex(pay, "Cash"));
        QTRY_COMPARE(pay->amountFields().size(), 2);
        QCOMPARE(pay->amountFields().value(1)->text(), sale::shortestDouble(money::fromCents(total - card)));
      }
      click(pay->refundButton());
      const std::optional<SaleResultArgs> args = waitForSaleResult(m_nav, 30000);
      QVERIFY2(args, qPrintable(m_toasts.messages().join(" | ")));
      QCOMPARE(args->paidBackCents, std::optional<qint64>(total));
      // The request and the return invoice the back office booked: the card row, then the cash row.
      const Json sent = postsTo("/refund");
      QCOMPARE(sent.size(), size_t(1));
      Json want = Json::array({Json{{"modeOfPaymentId", "MOP-DEBIT"}, {"amount", money::fromCents(card)}}});
      if (card < total) want.push_back(Json{{"modeOfPaymentId", "MOP-CASH"}, {"amount", money::fromCents(total - card)}});
      QCOMPARE(json::dump(sent[0]["payment_methods"]), json::dump(want));
      const Json returned = kept(json::str(resultInvoice(*args), "name"));
      QCOMPARE(json::str(returned, "return_against"), name);
      qint64 booked = 0, bookedCard = 0;
      for (const Json &pmt : returned["payments"]) {
        const qint64 c = -money::toCents(pmt["amount"].get<double>());
        booked += c;
        if (pmt["mode_of_payment_id"] == "MOP-DEBIT") bookedCard += c;
      }
      QCOMPARE(booked, total);
      QCOMPARE(-money::toCents(returned["grand_total"].get<double>()), total);
      QCOMPARE(bookedCard, card);
      QVERIFY(bookedCard <= cardLeft);
      // The card terminal refunded the card row, and nothing else.
      QCOMPARE(terminalRequests("Refund"), 1);
      const Json &request = m_terminal.journal().last().request;
      QCOMPARE(json::str(request["data"]["data"]["transaction"], "totalAmount"), money::centsText(card));
      cardBack += card;
      cashBack += total - card;
    }
    QCOMPARE(cardBack, qint64(2000));
    QCOMPARE(cashBack, sold.second - 2000);
    QCOMPARE(refundsOf(name), 2);
    // The back office keeps what went back to each payment of the sale: each what it paid.
    const Json paid = kept(name)["payments"];
    QCOMPARE(paid.size(), size_t(2));
    for (const Json &pmt : paid)
      QCOMPARE(money::toCents(pmt.value("refunded_amount", Json(0.0)).get<double>()), money::toCents(pmt["amount"].get<double>()));
  }

  // All the lines one by one in a seeded random order: each accepted and booked as paid back, and together
  // they pay back the grand total.
  void allLinesInRandomOrder_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("card");
    QTest::newRow("seed 3, cash") << 3u << false;
    QTest::newRow("seed 44, Debit") << 44u << true;
  }
  void allLinesInRandomOrder() {
    QFETCH(quint32, seed);
    QFETCH(bool, card);
    const Sold sold = sellTheMixedCart(card);
    QVERIFY(!sold.name.isEmpty());
    QList<int> order{0, 1, 2, 3, 4, 5};
    QRandomGenerator rng(seed);
    std::shuffle(order.begin(), order.end(), rng);
    qint64 back = 0;
    for (int row : order) {
      const qint64 total = refundRow(sold.name, row);
      QVERIFY2(total >= 0, qPrintable(QStringLiteral("row %1: %2").arg(row).arg(m_toasts.messages().join(" | "))));
      back += total;
    }
    QCOMPARE(back, sold.grand);
    QCOMPARE(refundsOf(sold.name), 6);
    // On the card: a Sale of the grand total, then a Refund of each line's part, adding up to it.
    if (card) {
      qint64 refunded = 0;
      for (const FakeTerminal::Exchange &ex : m_terminal.journal())
        if (json::str(json::at(ex.request, "data"), "command") == QLatin1String("Refund"))
          refunded += money::toCents(json::str(json::at(json::at(json::at(ex.request, "data"), "data"), "transaction"),
                                               "totalAmount")
                                         .toDouble());
      QCOMPARE(terminalRequests("Refund"), 6);
      QCOMPARE(refunded, sold.grand);
    }
  }
};

QTEST_MAIN(TestRefundBooks)
#include "test_refund_books.moc"
