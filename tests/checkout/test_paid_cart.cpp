// A cart a card paid, through the real window against the local back office and the card terminal peer: the
// checkout left with "Clear the cart" goes back to the Sales page first, then asks "Hand the card back?" in words
// naming exactly the buttons the unfinished sales list shows for that sale; each answer is driven ("Keep it
// waiting", "Hand it back now", closed without one). Behind the list nothing reads a negative amount: the checkout
// is gone. A cart kept with its card asks, at the trash button, what clearing it does to the sale; cleared, the
// cart and the next checkout name the sale that waits and what the list offers for it. Every question and note is
// grabbed at 1280 x 720, drawn whole and read at 4.5:1.
#include <QtTest>
#include "core/json.h"

#include "app/app.h"
#include "app/components/elided_label.h"
#include "app/components/app_navigator.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/invoices/card_approvals_dialog.h"
#include "app/components/modal_dialog.h"
#include "app/components/toast_overlay.h"
#include "app/controller/controllers.h"
#include "app/controller/order_controller/card_approvals_state.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/controller/order_controller/sale_words.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/pages/sales_screen/cart/saved_cart_details.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "core/money.h"
#include "core/registry.h"
#include "core/task.h"
#include "fake_terminal.h"
#include "support/cash_sale_walk.h"
#include "support/frame_wait.h"
#include "support/sale_builders.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/signed_in_home.h"
#include "support/terminal_app.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/sale_record.h"
#include "utils/repository/payment_terminal_exchange.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// An item of the generated catalogue sold without a question on the way.
const QString kItem = QStringLiteral("ITM-000001");

// The list's buttons a sentence may name, besides a card's own refund button ("Refund Debit $1.00").
const QStringList kListButtons{sale_words::postButton(),           sale_words::recordButton(),
                               sale_words::cashHandedBackButton(), sale_words::cashTakenButton(),
                               sale_words::cashNotTakenButton()};

QString quoted(const QString &label) { return QLatin1Char('"') + label + QLatin1Char('"'); }

// The picture's name for the row under way.
QString picture(const char *what) {
  QString tag = QString::fromLatin1(QTest::currentDataTag());
  tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
  return QString::fromLatin1(what) + (tag.isEmpty() ? QString() : QLatin1Char('-') + tag);
}

} // namespace

class TestPaidCart : public QObject, public TerminalAppSuite {
  Q_OBJECT
  std::unique_ptr<RecordingNotifier> m_notices;
  FakeTerminal m_terminal;

  cash_sale::Walk walk() const { return cash_sale::Walk{nav()}; }
  CheckoutState *checkout() const {
    CheckoutScreen *page = walk().checkoutPage();
    return page ? page->state() : nullptr;
  }
  int terminalRequests(const char *command) const {
    int n = 0;
    for (const FakeTerminal::Exchange &ex : m_terminal.journal())
      n += ex.request.is_object() && json::str(json::at(ex.request, "data"), "command") == QLatin1String(command);
    return n;
  }

  // The checkout of one item, open; what it has to pay (cents) in `due`.
  void openCheckout(qint64 *due) {
    const cash_sale::Walk sell = walk();
    QVERIFY(sell.ready());
    QVERIFY(sell.scan(kItem));
    QVERIFY(sell.checkout());
    QTRY_VERIFY(sell.tile(QStringLiteral("Debit")));
    *due = checkout()->amountToPayCents();
    QVERIFY(*due > 100);
  }
  // `cents` on the Debit tile, keyed on its numpad and confirmed (or tendered, when it pays all): true once the
  // terminal approved it.
  void payByCard(qint64 cents) {
    CheckoutScreen *page = walk().checkoutPage();
    QVERIFY(page);
    QVERIFY(walk().payOn(QStringLiteral("Debit"), cents));
    const int debit = sale_builders::paymentIndex(*page->state(), "Debit");
    QTRY_VERIFY_WITH_TIMEOUT(checkout() && checkout()->isLocked(debit), 15000);
  }
  // Back from the checkout, answered with the leave question's button `answer`; the Sales page shows after it.
  void leaveWith(const QString &answer) {
    CheckoutScreen *page = walk().checkoutPage();
    QVERIFY(page);
    QTRY_VERIFY(page->state()->canLeave());
    auto *back = page->findChild<QPushButton *>(QStringLiteral("checkoutBack"));
    if (page->state()->activeIndex >= 0) click(back);
    QTRY_COMPARE(page->state()->activeIndex, -1);
    click(back);
    QWidget *dialog = nullptr;
    QTRY_VERIFY((dialog = m_host->findChild<QWidget *>(QStringLiteral("leaveCheckoutDialog"))) && dialog->isVisible());
    click(dialog->findChild<QPushButton *>(answer));
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/home"), 10000);
  }
  // The open dialog's content of type T, once shown; nullptr when it does not come.
  template <class T> T *shownDialog() {
    T *found = nullptr;
    QTest::qWaitFor([&] { return (found = cash_sale::openDialog<T>()) != nullptr && found->isVisible(); }, 10000);
    return found;
  }
  // The unfinished sales list opened over the window and done asking the back office.
  CardApprovalsDialog *openList() {
    startTask(CardApprovalsDialog::open(m_host.get()), "the unfinished sales list");
    CardApprovalsDialog *list = shownDialog<CardApprovalsDialog>();
    if (list && !QTest::qWaitFor([list] { return !list->state()->asking; }, 15000)) return nullptr;
    return list;
  }
  // The buttons of the list's one sale, as it shows them.
  static QStringList rowButtons(CardApprovalsDialog *list) {
    for (QWidget *row : list->findChildren<QWidget *>(QStringLiteral("approvalRow"))) {
      if (!row->isVisible()) continue;
      QStringList shown;
      for (QPushButton *b : row->findChildren<QPushButton *>())
        if (b->isVisibleTo(row)) shown << b->text();
      return shown;
    }
    return {};
  }
  // `words` name, quoted, exactly the buttons the list shows for the sale.
  static void namesTheListsButtons(const QString &words, CardApprovalsDialog *list) {
    const QStringList shown = rowButtons(list);
    QVERIFY(!shown.isEmpty());
    for (const QString &label : kListButtons + shown)
      QVERIFY2(words.contains(quoted(label)) == shown.contains(label),
               qPrintable(label + QStringLiteral(" | shown: ") + shown.join(", ") + QStringLiteral(" | ") + words));
  }
  // `w` whole at 1280 x 720: no label clipped, text and buttons read at 4.5:1, nothing outside the window.
  void drawnWhole(QWidget *w, const QString &name) {
    QVERIFY(waitForFrame(m_host.get()));
    QVERIFY(saveScreenshot(m_host.get(), name));
    QCOMPARE(screen_checks::clippedTexts(w), QStringList());
    QCOMPARE(screen_checks::lowContrastTexts(w), QStringList());
    QCOMPARE(screen_checks::lowContrastControls(w), QStringList());
    QCOMPARE(screen_checks::outside(w, QRect(w->mapFrom(m_host.get(), QPoint(0, 0)), m_host->size())), QStringList());
  }
  // Nothing on screen reads a negative amount.
  void noNegativeAmount() {
    for (QLabel *l : m_host->findChildren<QLabel *>())
      if (l->isVisible())
        QVERIFY2(!l->text().contains(QStringLiteral("$-")) && !l->text().contains(QStringLiteral("$(-")), qPrintable(l->text()));
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    QVERIFY(m_terminal.listen());
    m_office.applyEnvironment();
    QVERIFY(m_stores.openCase());
    dataStorages().erase();
    Preferences::setTenant(QStringLiteral("demo"));
    Preferences::setTerminalHost(QStringLiteral("127.0.0.1"));
    Preferences::setPortNo(QString::number(m_terminal.port()));
    PaymentTerminalExchange::setSettleTime(std::chrono::milliseconds(100));
    m_connectivity.kinds = {engine::ConnectionKind::Ethernet};
    NetworkConnectivity::setSource(&m_connectivity);
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    device_id::setProvider([] { return std::optional<QString>(QStringLiteral("connected-device-1")); });
    SplashScreen::setWaitMs(10);
    ProductSyncManager::setStartDelay(0);
    SavedCartDetails::setRevealDelay(std::chrono::milliseconds(0));
    m_app = restartTerminalApp(m_host, m_notices, QSize(1280, 720));
    signInToHome(nav());
  }
  void cleanupTestCase() {
    if (m_app) closeTerminalApp(m_host, m_app, m_notices);
    PaymentTerminalExchange::resetTimeouts();
    RecordStore::close();
  }
  void init() {
    m_office.clearOverrides();
    m_terminal.clearJournal();
    m_terminal.script({});
    m_notices->clear();
  }
  // Each case leaves the Sales page with an empty cart and no sale waiting.
  void cleanup() {
    m_office.clearOverrides();
    m_app->toasts()->clear();
    QVERIFY(closeDialogsAndWait());
    if (nav()->routeStack().contains(QStringLiteral("/home")) && nav()->currentRoute() != QLatin1String("/home"))
      nav()->replaceAll(QStringLiteral("/home"));
    QTRY_VERIFY(!PaymentTerminalExchange::isRunning());
    RecordStore::box("sales").clear();
    RecordStore::box("cardRequests").clear();
    RecordStore::box("invoiceList").clear();
    SaleRecord::cartEmptied();
    auto *sale = Get::find<SalesController>();
    if (!sale->activeCartItems.value().isEmpty()) QCoro::waitFor(sale->deleteCArt(nullptr));
  }

  // "Clear the cart" on a card-paid checkout: the Sales page first, then the question, whose words name the
  // list's buttons for the sale; each answer does what it says.
  void handBackQuestion_data() {
    QTest::addColumn<bool>("wholeSale"); // the card pays all and the back office refuses the invoice
    QTest::addColumn<QString>("answer"); // the question's button; "" closes it without an answer
    QTest::newRow("a card paying part, Keep it waiting") << false << "handBackNo";
    QTest::newRow("a card paying part, Hand it back now") << false << "handBackYes";
    QTest::newRow("a card paying part, closed without an answer") << false << "";
    QTest::newRow("a card paying all, invoice refused, Keep it waiting") << true << "handBackNo";
    QTest::newRow("a card paying all, invoice refused, Hand it back now") << true << "handBackYes";
  }
  void handBackQuestion() {
    QFETCH(bool, wholeSale);
    QFETCH(QString, answer);
    qint64 due = 0;
    openCheckout(&due);
    if (QTest::currentTestFailed()) return;
    const QString reference = checkout()->clientReference;
    if (wholeSale)
      m_office.setOverride("INVOICE", "POST", "invoices", office::reply(Json{{"message", "Stock is short"}}, 0, -1, 422));
    payByCard(wholeSale ? due : 100);
    if (QTest::currentTestFailed()) return;
    if (wholeSale)
      QTRY_COMPARE_WITH_TIMEOUT(checkout()->sale().invoiceState(), SaleRecord::kInvoiceRefused, 15000);
    leaveWith(QStringLiteral("leaveClearCart"));
    if (QTest::currentTestFailed()) return;

    // The checkout is gone before the question: it stands over the Sales page, the cart emptied.
    QWidget *question = nullptr;
    QTRY_VERIFY((question = m_host->findChild<QWidget *>(QStringLiteral("handBackDialog"))) && question->isVisible());
    QCOMPARE(nav()->currentRoute(), QStringLiteral("/home"));
    QVERIFY(Get::find<SalesController>()->activeCartItems.value().isEmpty());
    const QString words = question->findChild<QLabel *>(QStringLiteral("handBackText"))->text();
    const std::optional<SaleRecord> sale = SaleRecord::load(reference);
    QVERIFY(sale);
    if (!wholeSale)
      QCOMPARE(words, QStringLiteral("The cart is cleared and its sale, paid by card, waits on the Invoice page, which offers"
                                     " only handing its money back (\"Refund Debit $1.00\"). Hand the card payment back now,"
                                     " or keep the sale waiting there?"));
    drawnWhole(question, picture("hand-back-question"));
    noNegativeAmount();

    QPointer<QWidget> shown(question);
    if (answer.isEmpty()) QTest::keyClick(DialogBarrier::enclosing(question), Qt::Key_Escape);
    else click(question->findChild<QPushButton *>(answer));
    QTRY_VERIFY(shown.isNull());

    CardApprovalsDialog *list = nullptr;
    if (answer == QLatin1String("handBackYes")) {
      // The list opens by itself, over the Sales page: nothing of the checkout stands behind it.
      list = shownDialog<CardApprovalsDialog>();
      QVERIFY(list);
      QTRY_VERIFY_WITH_TIMEOUT(!list->state()->asking, 15000);
      QCOMPARE(nav()->currentRoute(), QStringLiteral("/home"));
      QVERIFY(!walk().checkoutPage());
      noNegativeAmount();
      drawnWhole(list, picture("hand-back-list"));
    } else {
      // Nothing opens and nothing goes back: the sale waits on the Invoice page with its card.
      QVERIFY(!cash_sale::openDialog<CardApprovalsDialog>());
      QCOMPARE(SaleRecord::waitingCount(), 1);
      list = openList();
      QVERIFY(list);
    }
    QCOMPARE(terminalRequests("Refund"), 0);
    namesTheListsButtons(words, list);
    if (answer != QLatin1String("handBackYes")) return;
    // "Refund Debit $1.00": the card goes back at the terminal and the sale leaves the list.
    QTRY_VERIFY(list->refundButton(0) && list->refundButton(0)->isEnabled());
    click(list->refundButton(0));
    QTRY_COMPARE_WITH_TIMEOUT(terminalRequests("Refund"), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(SaleRecord::waitingCount(), 0, 15000);
  }

  // A cart kept with its card: the trash button's question says what clearing does to the sale and names the
  // list's buttons; once cleared, the cart and the next checkout name the sale that waits the same way.
  void trashButtonOnAKeptCart() {
    qint64 due = 0;
    openCheckout(&due);
    if (QTest::currentTestFailed()) return;
    payByCard(100);
    if (QTest::currentTestFailed()) return;
    leaveWith(QStringLiteral("leaveYes"));
    if (QTest::currentTestFailed()) return;
    const cash_sale::Walk sell = walk();
    QTRY_VERIFY(sell.cart() && sell.cart()->isVisible());
    QCOMPARE(Get::find<SalesController>()->activeCartItems.value().size(), qsizetype(1));

    cash_sale::tap(sell.cart()->clearCartButton());
    ConfirmationDialogComponent *ask = shownDialog<ConfirmationDialogComponent>();
    QVERIFY(ask);
    QCOMPARE(ask->titleLabel()->text(), QStringLiteral("Clear Cart?"));
    const QString asked = ask->descriptionLabel()->text();
    QCOMPARE(asked, QStringLiteral("This cart is a sale already paid by card (Debit $1.00); $") + money::centsText(due - 100) +
                        QStringLiteral(" is left to pay. Clearing the cart keeps the sale on the Invoice page, which offers"
                                       " only handing its money back (\"Refund Debit $1.00\"). Clear the cart?"));
    drawnWhole(ask, QStringLiteral("trash-question-kept-cart"));
    click(ask->confirmButton());
    QTRY_VERIFY(Get::find<SalesController>()->activeCartItems.value().isEmpty());
    QVERIFY(SaleRecord::cartReference().isEmpty());
    QCOMPARE(SaleRecord::waitingCount(), 1);

    // The next cart names the sale that waits, and what the list offers for it.
    const QString waiting = QStringLiteral("A sale is unfinished with money taken: the sale of $") + money::centsText(due) +
                            QStringLiteral(" (Debit $1.00), for which the Invoice page offers only handing its money back"
                                           " (\"Refund Debit $1.00\"). Settle it there before charging the same items again.");
    QVERIFY(sell.scan(kItem));
    auto *note = sell.summary()->findChild<ElidedLabel *>(QStringLiteral("paidNote"));
    QVERIFY(note);
    QTRY_VERIFY(note->isVisible());
    QCOMPARE(note->text(), waiting);
    drawnWhole(sell.summary(), QStringLiteral("cart-note-sale-waiting"));
    // The next checkout says it too, as it opens.
    QVERIFY(sell.checkout());
    QTRY_VERIFY(m_notices->has(waiting, QStringLiteral("Unfinished Sale")));
    CardApprovalsDialog *list = openList();
    QVERIFY(list);
    namesTheListsButtons(waiting, list);
    drawnWhole(list, QStringLiteral("list-sale-waiting"));
    // The list's opening words name what its buttons do, and no button it does not show.
    for (const QString &label : kListButtons)
      QCOMPARE(list->introLabel()->text().contains(quoted(label)), rowButtons(list).contains(label));
    QCOMPARE(list->introLabel()->text().contains(quoted(QStringLiteral("Refund"))), !list->refundButtons(0).isEmpty());
    QCOMPARE(rowButtons(list).filter(QStringLiteral("Refund ")), QStringList{QStringLiteral("Refund Debit $1.00")});
  }
};

QTEST_MAIN(TestPaidCart)
#include "test_paid_cart.moc"
