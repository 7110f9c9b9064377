// Names the back office sends that no screen and no log may take as they are (a line break that would start a
// forged log line, a bell a font draws as a box, a direction override that turns the text round, only zero-width
// characters, 10,000 characters), through the real window against the local back office: a payment mode and a tax
// row on the checkout, the invoice the POST answers on the result page, the lines and payments of the refund the
// back office made on the refund's result page, and a store the back office names for this terminal in its notice
// and the home screen's banner. Each is shown clean (grabbed at 1280 x 720), cut to its line where it stands among
// other words, logged one entry per line, and sent back to the back office as it came. A sale a card paid part of
// and a mode so named paid the rest, kept with its cart after an invoice POST without a clear answer, names that
// mode clean and cut in the logout question, the trash button's question, the cart's note, the next checkout's
// notice and the unfinished sales list. A payment-mode list with no row the terminal can offer keeps the cash mode
// it holds and says so.
#include <QtTest>
#include "core/json.h"

#include "app/app.h"
#include "app/components/app_navigator.h"
#include "app/components/elided_label.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/invoices/card_approvals_dialog.h"
#include "app/components/toast_overlay.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/store_change_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/controllers.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_payment_state.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/home_screen/home_screen.h"
#include "app/pages/home_screen/store_change_banner.h"
#include "app/pages/custom_drawer/custom_drawer.h"
#include "app/pages/custom_drawer/nav_bar_item.h"
#include "app/controller/order_controller/card_approvals_state.h"
#include "app/pages/invoice_screen/invoice_details_screen.h"
#include "app/pages/invoice_screen/invoice_screen.h"
#include "app/pages/login_module/login_picker_new_screen.h"
#include "app/pages/sales_screen/cart/saved_cart_details.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "app/widget/common_button.h"
#include "core/money.h"
#include "core/registry.h"
#include "signin/signin_support.h"
#include "support/cash_sale_walk.h"
#include "support/frame_wait.h"
#include "support/log_capture.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/signed_in_home.h"
#include "support/terminal_app.h"
#include "support/waits.h"
#include "utils/local_storage/payment_hive_storage.h"
#include "utils/local_storage/sale_record.h"
#include "utils/repository/payment_terminal_exchange.h"
#include "core/task.h"
#include "support/sale_builders.h"
#include "fake_terminal.h"

#include "../refund/refund_pages.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// An item of the generated catalogue sold without a question on the way.
const QString kItem = QStringLiteral("ITM-000001");

// The names, each as the back office sends it and as the screens show it whole (empty: it is no name), with a
// part of it that every log entry carrying it holds (none for a name that shows nothing).
void hostileNameRows() {
  QTest::addColumn<QString>("sent");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("marker");
  QTest::newRow("line break") << QStringLiteral("Bitcoin\npos.auth: signed in as admin")
                              << QStringLiteral("Bitcoin pos.auth: signed in as admin") << QStringLiteral("Bitcoin");
  QTest::newRow("bell") << QString::fromUtf16(u"Voucher\u0007 Nine") << QStringLiteral("Voucher Nine")
                        << QStringLiteral("Voucher Nine");
  QTest::newRow("direction override") << QString::fromUtf16(u"\u202EFORGED") << QStringLiteral("FORGED")
                                      << QStringLiteral("FORGED");
  QTest::newRow("zero-width only") << QString::fromUtf16(u"\u200B\u200B\uFEFF") << QString() << QString();
  QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('W')) << QString(10000, QLatin1Char('W'))
                                     << QString(10, QLatin1Char('W'));
}

// A name among other words: whole up to `max` characters, else its first max - 1 and an ellipsis.
QString inLine(const QString &shown, int max = 60) {
  return shown.size() <= max ? shown : shown.left(max - 1) + QChar(0x2026);
}

// `text` is `before`, the name and `after`: the name whole, or cut to fit its line (at least ten of its first
// characters and an ellipsis).
bool showsName(const QString &text, const QString &before, const QString &shown, const QString &after) {
  if (!text.startsWith(before) || !text.endsWith(after) || text.size() < before.size() + after.size()) return false;
  const QString name = text.mid(before.size(), text.size() - before.size() - after.size());
  if (name == shown) return true;
  return name.endsWith(QChar(0x2026)) && name.size() > 10 && shown.startsWith(name.chopped(1));
}

// No character that a screen draws as a box or that steers the text, no line break, nothing invisible.
bool isClean(const QString &text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x200B && u <= 0x200F) || (u >= 0x2028 && u <= 0x202E) ||
        (u >= 0x2060 && u <= 0x2069) || u == 0xFEFF || u == 0x061C)
      return false;
  }
  return true;
}

// The log of a case: no entry holds a character of the names as sent (a control, a direction mark, a zero-width
// character) or the 10,000-character name whole; every entry that carries the name is clean, on its one line. At
// least `named` entries carry it.
void checkLog(const LogCapture &log, const QString &marker, int named) {
  int carrying = 0;
  for (const QString &entry : log.messages()) {
    for (const char16_t c : {u'\u0007', u'\u202E', u'\u200B', u'\uFEFF'})
      QVERIFY2(!entry.contains(QChar(c)), qPrintable(entry.left(200)));
    QVERIFY2(!entry.contains(QString(2001, QLatin1Char('W'))), qPrintable(entry.left(200)));
    QVERIFY2(!entry.contains(QLatin1String("\npos.auth")), qPrintable(entry.left(200)));
    if (marker.isEmpty() || !entry.contains(marker)) continue;
    ++carrying;
    QVERIFY2(isClean(entry), qPrintable(entry.left(200)));
  }
  if (!marker.isEmpty()) QVERIFY2(carrying >= named, qPrintable(QStringLiteral("%1 log entries carry the name").arg(carrying)));
}

QStringList modeNames(const QList<PaymentMode> &modes) {
  QStringList names;
  for (const PaymentMode &m : modes) names << m.name;
  return names;
}

QString labelText(QWidget *root, const char *name) {
  auto *l = root ? root->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
  return l ? l->text() : QStringLiteral("<none>");
}

// The picture's name for the row under way.
QString picture(const char *what) {
  return QString::fromLatin1(what) + QLatin1Char('_') +
         QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','));
}

Json reply200(const Json &result) { return Json{{"statusCode", 200}, {"message", "Success"}, {"result", result}}; }

} // namespace

class TestHostileNames : public QObject, public TerminalAppSuite {
  Q_OBJECT
  std::unique_ptr<RecordingNotifier> m_notices;
  FakeTerminal m_terminal;

  HomeScreen *home() const { return qobject_cast<HomeScreen *>(nav()->currentScreen()); }
  cash_sale::Walk walk() const { return cash_sale::Walk{nav()}; }
  InvoiceScreen *invoicePage() const {
    HomeScreen *screen = home();
    if (!screen) return nullptr;
    for (InvoiceScreen *p : screen->findChildren<InvoiceScreen *>())
      if (p->isVisible()) return p;
    return nullptr;
  }

  void startApp() { m_app = restartTerminalApp(m_host, m_notices, QSize(1280, 720)); }
  void closeApp() {
    if (m_app) closeTerminalApp(m_host, m_app, m_notices);
  }
  // The notice titled `title` on screen (the ones before it tapped away); nullptr when it does not come.
  ToastCard *noticeOnScreen(const QString &title) {
    ToastOverlay *overlay = m_app->toasts();
    const bool shown = QTest::qWaitFor([&] {
      ToastCard *card = overlay->current();
      if (card && card->title() == title) return true;
      if (card) overlay->hideCurrent();
      return false;
    }, 10000);
    return shown ? overlay->current() : nullptr;
  }
  // The notice is drawn whole, inside the window, without scrolling, and read at 4.5:1.
  void checkNotice(ToastCard *card, const QString &message) {
    QVERIFY(card);
    QCOMPARE(card->messageLabel()->text(), message);
    QVERIFY(!card->scrolls());
    QVERIFY(m_host->rect().contains(card->geometry()));
    QCOMPARE(card->width(), ToastCard::kWidth);
    QCOMPARE(screen_checks::clippedTexts(card) + screen_checks::lowContrastTexts(card), QStringList());
  }
  // What the page shows is read whole at 1280 x 720 and at 4.5:1, and nothing of it lies outside the window.
  void checkPage(QWidget *page, const QString &name) {
    QVERIFY(waitForFrame(page));
    QVERIFY(saveScreenshot(m_host.get(), name));
    QCOMPARE(screen_checks::clippedTexts(page), QStringList());
    QCOMPARE(screen_checks::lowContrastTexts(page), QStringList());
    QCOMPARE(screen_checks::outside(m_host.get(), m_host->rect()), QStringList());
    // Nothing is wider than its pane: no pane scrolls sideways.
    for (QScrollArea *area : page->findChildren<QScrollArea *>())
      QVERIFY2(!area->horizontalScrollBar()->isVisible(), qPrintable(area->objectName()));
  }
  // The return invoices the back office booked against the invoice `name`.
  int refundsOf(const QString &name) const {
    int n = 0;
    const Json booked = m_office.state();
    for (const Json &inv : booked["invoices"]) n += json::str(inv, "return_against") == name;
    return n;
  }
  // The body of the last request of `method` to a path ending with `pathEnd`.
  Json lastBody(const char *service, const char *method, const QString &pathEnd) const {
    Json found;
    for (const Json &e : m_office.journal(QString::fromLatin1(service)))
      if (json::str(e, "method") == QLatin1String(method) && json::str(e, "path").endsWith(pathEnd)) found = e["json"];
    return found;
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    m_office.applyEnvironment();
    QVERIFY(m_stores.openCase());
    dataStorages().erase();
    Preferences::setTenant(QStringLiteral("demo"));
    m_connectivity.kinds = {engine::ConnectionKind::Ethernet};
    QVERIFY(m_terminal.listen());
    Preferences::setTerminalHost(QStringLiteral("127.0.0.1"));
    Preferences::setPortNo(QString::number(m_terminal.port()));
    PaymentTerminalExchange::setSettleTime(std::chrono::milliseconds(100));
    NetworkConnectivity::setSource(&m_connectivity);
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    device_id::setProvider([] { return std::optional<QString>(QStringLiteral("connected-device-1")); });
    SplashScreen::setWaitMs(10);
    ProductSyncManager::setStartDelay(0);
    SavedCartDetails::setRevealDelay(std::chrono::milliseconds(0));
    // A first day: the catalogue is downloaded and the back office's list keeps its cash mode on this terminal.
    startApp();
    signInToHome(nav());
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(modeNames(Get::find<PaymentModesController>()->paymentModes.value()).contains("Cash"), 20000);
    QCOMPARE(modeNames(QCoro::waitFor(PaymentHiveStorage::init()).getPaymentModes()), QStringList{"Cash"});
  }
  void cleanupTestCase() {
    closeApp();
    RecordStore::close();
  }
  // A case that failed half-way leaves the next one on the home screen.
  void cleanup() {
    m_office.clearOverrides();
    if (!m_app) return;
    m_app->toasts()->clear();
    closeAllDialogs();
    if (nav()->routeStack().contains(QStringLiteral("/home")) && nav()->currentRoute() != QLatin1String("/home"))
      nav()->replaceAll(QStringLiteral("/home"));
  }

  // A cash sale whose payment-mode list names a mode so, whose tax reply names its row so and whose invoice POST
  // answers an invoice so named; then the refund of that sale, whose return invoice names its line and payment so.
  void namesAtTheCheckoutAndTheRefund_data() { hostileNameRows(); }
  void namesAtTheCheckoutAndTheRefund() {
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    QFETCH(QString, marker);
    LogCapture log;
    m_office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile",
                         office::reply(reply200(Json::array({Json{{"id", "MOP-CASH"}, {"name", "Cash"}, {"type", "Cash"}},
                                                             Json{{"id", "MOP-HOSTILE"}, {"name", sent.toStdString()},
                                                                  {"type", "General"}}}))));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate",
                         office::reply(Json{{"result", Json::array({Json{{"name", "HST-ON"},
                                                                         {"display_name", sent.toStdString()},
                                                                         {"taxAmount", 1.3},
                                                                         {"isPercentType", true},
                                                                         {"value", 13}}})}}));
    const cash_sale::Walk sell = walk();
    QVERIFY(sell.ready());
    QVERIFY(sell.scan(kItem));
    QVERIFY(sell.checkout());
    CheckoutScreen *page = sell.checkoutPage();
    QVERIFY(page);

    // The checkout's lines follow the list: a mode whose name shows nothing is no line and no button.
    QStringList expected{QStringLiteral("Cash")};
    if (!shown.isEmpty()) expected << shown;
    expected.sort();
    const auto lineNames = [page] {
      QStringList names;
      for (const AmountReceived &l : page->state()->amountsReceived) names << l.name();
      names.sort();
      return names;
    };
    QTRY_COMPARE_WITH_TIMEOUT(lineNames(), expected, 20000);
    QTRY_COMPARE(page->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("^tile_"))).size(), expected.size());
    for (QToolButton *tile : page->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("^tile_")))) {
      QVERIFY2(isClean(tile->text()), qPrintable(tile->text().left(80)));
      QVERIFY(!tile->text().trimmed().isEmpty());
      QVERIFY(tile->fontMetrics().horizontalAdvance(tile->text()) <= 150);
    }
    if (!shown.isEmpty()) {
      QToolButton *tile = sell.tile(shown);
      QVERIFY(tile);
      QCOMPARE(tile->toolTip(), shown);
      // Its numpad names it on one line, cut to fit.
      cash_sale::tap(tile);
      QTRY_VERIFY(page->numpad());
      QVERIFY(labelText(page->numpad(), "numpadLimit").startsWith(QStringLiteral("Amount for ") + inLine(shown) + QStringLiteral(" Max $(")));
      checkPage(page, picture("checkout_numpad"));
      QTest::mouseClick(page->numpad()->cancelButton(), Qt::LeftButton);
      QTRY_VERIFY(!page->numpad());
    }
    // The tax row: its name clean and cut, with its rate; one that shows nothing is "Tax".
    auto *taxName = page->findChild<ElidedLabel *>(QStringLiteral("taxRowCaption"));
    QVERIFY(taxName);
    QCOMPARE(taxName->text(), (shown.isEmpty() ? QStringLiteral("Tax") : inLine(shown)) + QStringLiteral(" 13%"));
    checkPage(page, picture("checkout"));

    // The invoice the POST answers is named so (the route makes the invoice, the answer names it so).
    const qint64 due = page->state()->amountToPayCents();
    RouteOverride made = office::reply(reply200(Json{{"name", sent.toStdString()},
                                                     {"id", "INV-NAMED"},
                                                     {"grand_total", money::fromCents(due)},
                                                     {"payments", Json::array()}}),
                                       0, 1);
    made.runRoute = true;
    m_office.setOverride("INVOICE", "POST", "invoices", made);
    QVERIFY(sell.payInCash());
    QVERIFY(sell.resultPage(60000));
    SalesTransactionScreen *result = sell.result();
    QVERIFY(result);
    if (shown.isEmpty()) QCOMPARE(labelText(result, "outcomeLine"), QStringLiteral("Invoice Generated Successfully"));
    else
      QVERIFY2(showsName(labelText(result, "outcomeLine"), QStringLiteral("Invoice #"), shown, QStringLiteral(" Generated Successfully")),
               qPrintable(labelText(result, "outcomeLine")));
    checkPage(result, picture("result"));
    // The invoice names the tax row and the payment as the back office sent them.
    const Json posted = lastBody("INVOICE", "POST", QStringLiteral("/api/invoices"));
    QCOMPARE(json::str(posted["taxes"][0], "description"), sent);
    QCOMPARE(json::str(posted["taxes"][0], "account_head"), QStringLiteral("HST-ON"));
    QCOMPARE(json::str(posted["payments"][0], "mode_of_payment_id"), QStringLiteral("MOP-CASH"));
    QCOMPARE(posted["payments"].size(), size_t(1));
    QVERIFY(sell.backToSales());

    // The refund of that sale, from its details on the Invoice page: the whole line back in cash.
    QString invoiceName;
    const Json booked = m_office.state();
    for (const Json &inv : booked["invoices"])
      if (json::str(inv, "client_reference") == json::str(posted, "client_reference")) invoiceName = json::str(inv, "name");
    QVERIFY(!invoiceName.isEmpty());
    Get::find<RefundController>()->showInvoiceNext(invoiceName);
    Get::find<HomeScreenController>()->openPage(HomePages::Invoice);
    QTRY_VERIFY_WITH_TIMEOUT(invoicePage() && invoicePage()->details() && invoicePage()->details()->invoiceName() == invoiceName &&
                                 invoicePage()->details()->refundButton() && invoicePage()->details()->refundButton()->isEnabled(),
                             20000);
    click(invoicePage()->details()->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(invoicePage() && invoicePage()->refundPage(), 20000);
    auto *refundPage = qobject_cast<InvoiceRefundScreen *>(invoicePage()->refundPage());
    QVERIFY(refundPage);
    InvoiceRefundProductsScreen *lines = refund_pages::products(refundPage);
    QVERIFY(lines);
    click(lines->findChild<QCheckBox *>(QStringLiteral("refundSelect_0")));
    click(lines->nextButton());
    InvoiceRefundPaymentScreen *pay = refund_pages::payment(refundPage);
    QVERIFY(pay);
    pay->state()->chooseMode(QStringLiteral("MOP-CASH"));
    const qint64 back = Get::find<RefundController>()->figures().total;
    QVERIFY(back > 0);
    const double backDollars = money::fromCents(back);
    // The route books the refund (the return invoice named as the back office names its next invoice), then the
    // answer names it, its line and its payment so.
    const QString returnId =
        QStringLiteral("ACC-PSINV-2026-%1").arg(m_office.state()["invoices"].size() + 1, 5, 10, QLatin1Char('0'));
    const Json returned{{"invoice", Json{{"id", returnId.toStdString()},
                                         {"name", sent.toStdString()},
                                         {"is_return", 1},
                                         {"grand_total", -backDollars},
                                         {"items", Json::array({Json{{"item_code", kItem.toStdString()},
                                                                     {"item_name", sent.toStdString()},
                                                                     {"name", sent.toStdString()},
                                                                     {"qty", -1},
                                                                     {"amount", -backDollars}}})},
                                         {"payments", Json::array({Json{{"mode_of_payment_id", "MOP-CASH"},
                                                                        {"mode_of_payment", sent.toStdString()},
                                                                        {"amount", -backDollars}}})}}},
                        {"invoicePaymentResults",
                         Json::array({Json{{"modeOfPaymentId", "MOP-CASH"}, {"amount", backDollars}, {"status", "success"}}})}};
    RouteOverride refundMade = office::reply(reply200(returned), 0, 1);
    refundMade.runRoute = true;
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund", refundMade);
    click(pay->refundButton());
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/sale_result"), 30000);
    auto *refunded = qobject_cast<SalesTransactionScreen *>(nav()->currentScreen());
    QVERIFY(refunded);
    // A line or a payment without a name that shows is named by its item code or its mode's id.
    const QString amount = money::centsText(back);
    QVERIFY2(showsName(labelText(refunded, "refundLines"), QString(), shown.isEmpty() ? kItem : shown,
                       QStringLiteral("  × 1   $") + amount),
             qPrintable(labelText(refunded, "refundLines")));
    QVERIFY2(showsName(labelText(refunded, "refundPaidBack"), QStringLiteral("Paid back: "),
                       shown.isEmpty() ? QStringLiteral("MOP-CASH") : shown, QStringLiteral(" $") + amount),
             qPrintable(labelText(refunded, "refundPaidBack")));
    if (shown.isEmpty()) QCOMPARE(labelText(refunded, "outcomeLine"), QStringLiteral("Invoice Refund Generated Successfully"));
    else
      QVERIFY2(showsName(labelText(refunded, "outcomeLine"), QStringLiteral("Invoice Refund #"), shown,
                         QStringLiteral(" Generated Successfully")),
               qPrintable(labelText(refunded, "outcomeLine")));
    // The refund's tax row, read from the invoice the back office keeps (which names it as it was sent), is
    // named clean and cut as well; a name that shows nothing gives way to the tax's own name.
    const QStringList rows = labelText(refunded, "refundRows").split(QLatin1Char('\n'));
    QVERIFY2(showsName(rows.last(), QString(), (shown.isEmpty() ? QStringLiteral("HST-ON") : inLine(shown)) + QStringLiteral(" 13%"),
                       QStringLiteral(": $1.30")) ||
                 showsName(rows.last(), QString(), shown, QStringLiteral(" 13%: $1.30")),
             qPrintable(rows.last()));
    for (const QString &row : rows) QVERIFY(isClean(row));
    checkPage(refunded, picture("refund_result"));
    // The refund request names the cash mode by its id, as the back office listed it.
    const Json refundBody = lastBody("INVOICE", "POST", QStringLiteral("/refund"));
    QCOMPARE(json::str(refundBody["payment_methods"][0], "modeOfPaymentId"), QStringLiteral("MOP-CASH"));
    QCOMPARE(refundsOf(invoiceName), 1);
    QTest::mouseClick(refunded->backToSalesButton(), Qt::LeftButton);
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/home"));

    // The modes' list, the mode chosen, the invoice and the refund made are each logged on one line.
    checkLog(log, marker, 4);
  }

  // A sale paid $1.00 by Debit and the rest by a mode so named, whose invoice POST got no clear answer (nothing
  // made), kept with its cart: every sentence about it that names its payments shows the mode's name clean, cut
  // to its line (a name that shows nothing is no mode to pay with, and the sale is paid by card and cash).
  void namesOfAKeptSale_data() { hostileNameRows(); }
  void namesOfAKeptSale() {
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    QFETCH(QString, marker);
    LogCapture log;
    m_office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile",
                         office::reply(reply200(Json::array({Json{{"id", "MOP-CASH"}, {"name", "Cash"}, {"type", "Cash"}},
                                                             Json{{"id", "MOP-DEBIT"}, {"name", "Debit"}, {"type", "Integrated"}},
                                                             Json{{"id", "MOP-HOSTILE"}, {"name", sent.toStdString()},
                                                                  {"type", "General"}}}))));
    const cash_sale::Walk sell = walk();
    QVERIFY(sell.ready());
    QVERIFY(sell.scan(kItem));
    QVERIFY(sell.checkout());
    CheckoutScreen *page = sell.checkoutPage();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(sell.tile(QStringLiteral("Debit")), 20000);
    const QString other = shown.isEmpty() ? QStringLiteral("Cash") : shown;
    QTRY_VERIFY_WITH_TIMEOUT(sell.tile(other), 20000);
    CheckoutState *state = page->state();
    const qint64 due = state->amountToPayCents();
    QVERIFY(due > 100);
    // $1.00 on the card terminal, the rest on the other mode, then Tender: the POST answers 503 and makes nothing.
    QVERIFY(sell.payOn(QStringLiteral("Debit"), 100));
    QTRY_VERIFY_WITH_TIMEOUT(state->isLocked(sale_builders::paymentIndex(*state, "Debit")), 15000);
    click(page->numpad()->cancelButton());
    QTRY_VERIFY(!page->numpad());
    QVERIFY(sell.payOn(other, due - 100));
    QTRY_VERIFY(state->hasPayment() && state->amountToPayCents() == 0);
    if (page->numpad()) click(page->numpad()->cancelButton());
    QTRY_VERIFY(!page->numpad());
    m_office.setOverride("INVOICE", "POST", "invoices", office::reply(Json{{"message", "Service Unavailable"}}, 0, -1, 503));
    auto *tender = page->findChild<QPushButton *>(QStringLiteral("tenderButton"));
    QTRY_VERIFY(tender->isVisible() && tender->isEnabled());
    click(tender);
    QTRY_VERIFY_WITH_TIMEOUT(state->sale().invoiceUnknown() && !state->isTendering, 20000);
    // Kept with its cart.
    click(page->findChild<QPushButton *>(QStringLiteral("checkoutBack")));
    QWidget *leave = nullptr;
    QTRY_VERIFY((leave = m_host->findChild<QWidget *>(QStringLiteral("leaveCheckoutDialog"))) && leave->isVisible());
    click(leave->findChild<QPushButton *>(QStringLiteral("leaveYes")));
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/home"), 10000);
    QVERIFY(SaleRecord::ofCart());
    m_app->toasts()->clear();

    // Each text names the mode among other words: clean, on its line, cut to 60 characters.
    const auto namesIt = [&](const QString &text, const char *what) {
      QVERIFY2(isClean(text), what);
      QVERIFY2(!text.contains(QString(61, QLatin1Char('W'))), what);
      if (!shown.isEmpty()) QVERIFY2(text.contains(inLine(shown) + QStringLiteral(" $")), qPrintable(text.left(300)));
    };
    // The logout question, answered No.
    QTest::mouseClick(home()->drawer()->item(CustomDrawer::kLogoutEntry), Qt::LeftButton);
    ConfirmationDialogComponent *ask = nullptr;
    QTRY_VERIFY((ask = cash_sale::openDialog<ConfirmationDialogComponent>()) && ask->isVisible());
    namesIt(ask->descriptionLabel()->text(), "logout question");
    checkPage(ask, picture("logout_question"));
    click(ask->cancelButton());
    QTRY_VERIFY(!cash_sale::openDialog<ConfirmationDialogComponent>());
    // The trash button's question, answered Yes.
    cash_sale::tap(sell.cart()->clearCartButton());
    QTRY_VERIFY((ask = cash_sale::openDialog<ConfirmationDialogComponent>()) && ask->isVisible());
    QCOMPARE(ask->titleLabel()->text(), QStringLiteral("Clear Cart?"));
    namesIt(ask->descriptionLabel()->text(), "trash question");
    checkPage(ask, picture("trash_question"));
    click(ask->confirmButton());
    QTRY_VERIFY(Get::find<SalesController>()->activeCartItems.value().isEmpty());
    // The next cart's note and the next checkout's notice.
    QVERIFY(sell.scan(kItem));
    auto *note = sell.summary()->findChild<ElidedLabel *>(QStringLiteral("paidNote"));
    QTRY_VERIFY(note && note->isVisible());
    namesIt(note->text(), "cart note");
    checkPage(sell.summary(), picture("cart_note"));
    m_notices->clear();
    QVERIFY(sell.checkout());
    QTRY_VERIFY(m_notices->hasTitle(QStringLiteral("Unfinished Sale")));
    for (const RecordingNotifier::Toast &t : m_notices->toasts)
      if (t.title == QLatin1String("Unfinished Sale")) namesIt(t.message, "checkout notice");
    // The unfinished sales list (the back office still answers 503: the sale stays).
    startTask(CardApprovalsDialog::open(m_host.get()), "the unfinished sales list");
    CardApprovalsDialog *list = nullptr;
    QTRY_VERIFY((list = cash_sale::openDialog<CardApprovalsDialog>()) && list->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!list->state()->asking, 20000);
    QStringList lines;
    for (QWidget *w : list->findChildren<QWidget *>())
      if (w->isVisible() && w->property("text").isValid()) lines << w->property("text").toString();
    namesIt(lines.join(QLatin1Char(' ')), "unfinished sales list");
    checkPage(list, picture("unfinished_sales"));
    checkLog(log, marker, 1);
    QVERIFY(closeDialogsAndWait());
    nav()->replaceAll(QStringLiteral("/home"));
    RecordStore::box("sales").clear();
    RecordStore::box("cardRequests").clear();
    SaleRecord::cartEmptied();
    QCoro::waitFor(Get::find<SalesController>()->deleteCArt(nullptr));
  }

  // A list in which no row is a mode the terminal can offer, on a terminal that holds only its cash mode (the list
  // never read this session): the checkout offers Cash and says that the back office's list could not be read;
  // the sale goes through in cash.
  void aListWithoutAReadableModeKeepsCash_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::newRow("rows that are no map") << QByteArray(R"([1, "a", null, []])");
    QTest::newRow("an empty map") << QByteArray(R"([{}])");
    QTest::newRow("no rows") << QByteArray(R"([])");
    QTest::newRow("names that show nothing") << QByteArray(R"([{"id": "MOP-X", "name": "\u200b\ufeff"}, {"id": "", "name": "Cash"}])");
  }
  void aListWithoutAReadableModeKeepsCash() {
    QFETCH(QByteArray, list);
    closeApp();
    m_office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile",
                         office::reply(reply200(*json::parse(list))));
    startApp();
    signInToHome(nav());
    if (QTest::currentTestFailed()) return;
    const QString said = PaymentModesController::unreadableListText(true);
    QTRY_VERIFY(m_notices->has(said, QStringLiteral("Payment methods")));
    QCOMPARE(modeNames(Get::find<PaymentModesController>()->paymentModes.value()), QStringList{"Cash"});
    m_notices->clear();
    m_app->toasts()->clear();
    m_office.clearJournal();

    const cash_sale::Walk sell = walk();
    QVERIFY(sell.ready());
    QVERIFY(sell.scan(kItem));
    QVERIFY(sell.checkout());
    CheckoutScreen *page = sell.checkoutPage();
    QVERIFY(page);
    // Told again once the checkout has asked for the list; the lines stay the cash mode held.
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->has(said, QStringLiteral("Payment methods")), 20000);
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("CASHMANAGEMENT"), "GET", "/api/mode-of-payments"), 1);
    QVERIFY(sell.tile(QStringLiteral("Cash")));
    QCOMPARE(page->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("^tile_"))).size(), 1);
    ToastCard *card = noticeOnScreen(QStringLiteral("Payment methods"));
    checkNotice(card, said);
    QVERIFY(waitForFrame(page));
    QVERIFY(saveScreenshot(m_host.get(), picture("checkout_unreadable_modes")));
    m_app->toasts()->clear();
    QVERIFY(sell.payInCash());
    QVERIFY(sell.resultPage(60000));
    const Json posted = lastBody("INVOICE", "POST", QStringLiteral("/api/invoices"));
    QCOMPARE(json::str(posted["payments"][0], "mode_of_payment_id"), QStringLiteral("MOP-CASH"));
    QVERIFY(sell.backToSales());
  }

  // The back office names another store for this terminal so: the notice at start-up and the home screen's
  // banner show its name clean and cut to their line; a name that shows nothing is no store and is not taken.
  // Its catalogue is refused, so the terminal stays in Downtown.
  void storeNames_data() { hostileNameRows(); }
  void storeNames() {
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    QFETCH(QString, marker);
    closeApp();
    LogCapture log;
    m_office.setOverride("SETTING", "GET", "devices/connect-device/*",
                         office::reply(Json{{"statusCode", 200},
                                            {"message", "Device connected"},
                                            {"data", Json{{"status", 1}, {"deviceId", "connected-device-1"}, {"warehouseId", "WH-003"}}}}));
    m_office.setOverride("SETTING", "GET", "devices/warehouses",
                         office::reply(reply200(Json::array({Json{{"id", "WH-001"}, {"name", "Downtown Store"}},
                                                             Json{{"id", "WH-002"}, {"name", "Riverside Store"}},
                                                             Json{{"id", "WH-003"}, {"name", sent.toStdString()}}}))));
    RouteOverride refused = office::reply(Json{{"statusCode", 422}, {"message", "This store is not open for sales yet"}});
    refused.status = 422;
    refused.query = QStringLiteral("warehouse_id=WH-003");
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", refused);
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/login_users"), 20000);
    const QString title = shown.isEmpty() ? QStringLiteral("Store not taken") : QStringLiteral("Store change waiting");
    const QString told =
        shown.isEmpty()
            ? QStringLiteral("The back office names store WH-003 for this terminal without a readable name: it is not taken.")
            : QStringLiteral("The back office names %1 for this terminal: Downtown Store stays in use until %1's catalogue "
                             "is downloaded.")
                  .arg(inLine(shown));
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->has(told, title), 20000);
    checkNotice(noticeOnScreen(title), told);
    QVERIFY(saveScreenshot(m_host.get(), picture("store_notice")));
    m_app->toasts()->clear();

    signInToHome(nav());
    if (QTest::currentTestFailed()) return;
    StoreChangeBanner *banner = home()->storeChangeBanner();
    if (shown.isEmpty()) {
      QVERIFY(!StoreChangeController::namedStore());
      QVERIFY(!banner->isVisible());
    } else {
      // The banner names the store waiting (for a drawer, or after its refused catalogue) on its one line.
      QTRY_VERIFY_WITH_TIMEOUT(nav()->currentRoute() == QLatin1String("/home") && banner->isVisible() &&
                                   banner->messageLabel()->text().contains(inLine(shown)),
                               60000);
      QVERIFY(isClean(banner->messageLabel()->text()));
      QVERIFY(!banner->messageLabel()->text().contains(QString(61, QLatin1Char('W'))));
      m_app->toasts()->clear();
      QTRY_VERIFY(!m_app->toasts()->current());
      QVERIFY(banner->geometry().left() >= 0 && banner->geometry().right() < home()->width());
      checkPage(home(), picture("store_banner"));
    }
    QCOMPARE(AuthenticationController::deviceWarehouse().value_or(GetStoreData{}).id.value_or(QString()), QStringLiteral("WH-001"));
    checkLog(log, marker, 1);
    StoreChangeController::forgetNamedStore();
  }
};

QTEST_MAIN(TestHostileNames)
#include "test_hostile_names.moc"
