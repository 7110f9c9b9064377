// The unfinished sales list over a 1280 x 720 window, on sales the checkout really left there (card sales whose
// invoice the local back office refused, a card sale handed to the upload): at 1, 4 and 12 waiting sales its rows
// scroll and Close stays in the window; with the card terminal unreachable a refund's failure is said in view;
// Close, Escape and a tap outside always close it, a question open included, and the banner opens it again; a
// sale refused by the upload while the list is open shows its card's button at once. Each card has its own
// refund button naming it. Every state is grabbed.
#include "app/components/invoices/card_approvals_dialog.h"
#include "app/components/modal_dialog.h"
#include "app/components/toast_overlay.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/card_approvals_state.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/checkout_suite.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/ui_actions.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/sale_record.h"
#include "utils/repository/payment_terminal_exchange.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QVBoxLayout>
#include <QtTest>

using office::reply;

class TestSaleList : public QObject, public CheckoutSuite {
  Q_OBJECT
  QWidget m_window;
  std::unique_ptr<ToastOverlay> m_overlay;

  // A card sale of `cents` paid by `cards` (mode, cents) whose invoice the back office refused (422): the checkout
  // leaves it on the list with its cards, its cart cleared. Its reference.
  QString refusedCardSale(const QList<std::pair<const char *, qint64>> &cards) {
    qint64 total = 0;
    for (const auto &c : cards) total += c.second;
    openCheckout(money::fromCents(total));
    for (const auto &[mode, cents] : cards) confirmCard(mode, money::fromCents(cents));
    const QString reference = state().clientReference;
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Customer is blocked."}}, 0, -1, 422));
    tender();
    m_office.clearOverrides();
    quietPromotionsAndTaxes(m_office);
    if (!QCoro::waitFor(state().leave(CheckoutState::LeaveChoice::ClearCart))) return QString();
    m_state.reset();
    return reference;
  }
  // The list opened over the window, done asking the back office.
  QPointer<CardApprovalsDialog> openList() {
    startTask(CardApprovalsDialog::open(&m_window), "the unfinished sales list");
    QPointer<CardApprovalsDialog> list;
    if (!QTest::qWaitFor([&] { return (list = m_window.findChild<CardApprovalsDialog *>()) && list->isVisible(); }, 10000))
      return nullptr;
    if (!QTest::qWaitFor([&] { return list && !list->state()->asking; }, 15000)) return nullptr;
    return list;
  }
  // The rows the list shows now (a row it dropped goes later, hidden).
  static int shownRows(CardApprovalsDialog *list) {
    int n = 0;
    for (QWidget *row : list->findChildren<QWidget *>(QStringLiteral("approvalRow"))) n += row->isVisible();
    return n;
  }
  // `w` shown whole inside the window.
  bool inWindow(const QWidget *w) const {
    return w && w->isVisible() && m_window.rect().contains(QRect(w->mapTo(&m_window, QPoint(0, 0)), w->size()));
  }
  // The open list's rows, and their labels, each read whole once scrolled into view.
  QStringList rowFaults(CardApprovalsDialog *list) {
    QStringList faults;
    for (QWidget *row : list->findChildren<QWidget *>(QStringLiteral("approvalRow"))) {
      if (!row->isVisible()) continue;
      list->rowsArea()->ensureWidgetVisible(row, 0, 0);
      QCoreApplication::processEvents();
      faults += screen_checks::clippedTexts(row);
    }
    return faults;
  }
  // A port on this machine nobody listens on.
  static quint16 closedPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
  }
  // Escape as the cashier presses it: to the widget that has the keyboard.
  void pressEscape(QWidget *fallback) {
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : fallback, Qt::Key_Escape);
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSuite({.drawer = true, .quickSettle = true});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    new QVBoxLayout(&m_window);
    m_window.layout()->setContentsMargins(0, 0, 0, 0);
    m_window.resize(1280, 720);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    overlay::setDefaultHost(&m_window);
    m_overlay = std::make_unique<ToastOverlay>(&m_window);
  }
  void init() {
    startCase();
    quietPromotionsAndTaxes(m_office);
    Get::find<OfflineController>()->isOfflineMode = false;
    forgetKeptSales();
    Preferences::setPortNo(QString::number(m_terminal.port()));
  }
  void cleanup() {
    QVERIFY(closeDialogsAndWait());
    m_overlay->clear();
    endCase();
    m_state.reset();
    Preferences::setPortNo(QString::number(m_terminal.port()));
    QCoro::waitFor(m_sale->waitForTotals());
  }
  void cleanupTestCase() {
    m_overlay.reset();
    overlay::setDefaultHost(nullptr);
    stopSuite();
  }

  // However many sales wait, the list fits the window: its rows scroll, Close is in the window, and a refund that
  // cannot reach the card terminal says so in view (above the rows), the sale left as it was; Escape closes it.
  void theListFitsAndSaysItsFailureInView_data() {
    QTest::addColumn<int>("sales");
    QTest::newRow("1 sale") << 1;
    QTest::newRow("4 sales") << 4;
    QTest::newRow("12 sales") << 12;
  }
  void theListFitsAndSaysItsFailureInView() {
    QFETCH(int, sales);
    QStringList references;
    // The first sale took two cards: each has its own button naming it.
    references << refusedCardSale({{"Debit", 400}, {"Credit Card", 200}});
    for (int i = 1; i < sales; ++i) references << refusedCardSale({{"Debit", 100 + i}});
    QVERIFY(!references.contains(QString()));
    QCOMPARE(SaleRecord::waitingCount(), sales);
    const quint16 port = closedPort();
    QVERIFY(port != 0);
    Preferences::setPortNo(QString::number(port));

    QPointer<CardApprovalsDialog> list = openList();
    QVERIFY(list);
    QCOMPARE(shownRows(list), sales);
    QVERIFY(inWindow(list));
    QVERIFY(inWindow(list->closeButton()));
    QCOMPARE(screen_checks::outside(list, QRect(list->mapFrom(&m_window, QPoint(0, 0)), m_window.size())), QStringList());
    // Twelve sales are more than the window holds: they scroll; one sale does not need to.
    if (sales == 12) QVERIFY(list->rowsArea()->verticalScrollBar()->maximum() > 0);
    if (sales == 1) QCOMPARE(list->rowsArea()->verticalScrollBar()->maximum(), 0);
    // The sale with two cards: one button per card, naming it and its amount; the others one each.
    QStringList first;
    for (QPushButton *b : list->refundButtons(0)) first << b->text();
    QCOMPARE(first, (QStringList{QStringLiteral("Refund Debit $4.00"), QStringLiteral("Refund Credit Card $2.00")}));
    if (sales > 1) QCOMPARE(list->refundButtons(sales - 1).size(), 1);
    // The back office's words in parentheses, without their own stop.
    QCOMPARE(list->findChild<QLabel *>(QStringLiteral("approvalInvoice"))->text(),
             QStringLiteral("The back office refused this sale's invoice (Customer is blocked): it holds none."));
    QCOMPARE(rowFaults(list), QStringList());
    QCOMPARE(screen_checks::lowContrastTexts(list), QStringList());
    QVERIFY(saveScreenshot(&m_window, QStringLiteral("sale-list-%1").arg(sales)));

    // The last sale's card, scrolled to and tapped: the terminal cannot be reached.
    QPushButton *last = list->refundButton(sales - 1);
    QVERIFY(last);
    const QString lastText = last->text();
    list->rowsArea()->ensureWidgetVisible(last);
    QVERIFY(inWindow(last));
    click(last);
    QTRY_VERIFY_WITH_TIMEOUT(list && !list->state()->refunding && list->failureLabel()->isVisible(), 15000);
    QCOMPARE(list->failureLabel()->text(), QStringLiteral("The payment terminal could not be reached; nothing was refunded (") +
                                               lastText.mid(QStringLiteral("Refund ").size()) + QStringLiteral(")."));
    QVERIFY(inWindow(list->failureLabel()));
    QVERIFY(inWindow(list->closeButton()));
    QCOMPARE(screen_checks::clippedTexts(list->failureLabel()), QStringList());
    QCOMPARE(screen_checks::outside(list, QRect(list->mapFrom(&m_window, QPoint(0, 0)), m_window.size())), QStringList());
    QVERIFY(saveScreenshot(&m_window, QStringLiteral("sale-list-%1-terminal-unreachable").arg(sales)));
    // Nothing went back: the sale waits as it was, its card's button offered again.
    QCOMPARE(terminalRequests("Refund"), 0);
    QCOMPARE(SaleRecord::waitingCount(), sales);
    QTRY_VERIFY(list->refundButton(sales - 1) && list->refundButton(sales - 1)->isEnabled());
    QCOMPARE(list->refundButton(sales - 1)->text(), lastText);

    pressEscape(list);
    QTRY_VERIFY(list.isNull());
    QVERIFY(!hasOpenDialog());
  }

  // A cash sale whose invoice the back office has not answered for: its row says its money is not handed back
  // here, and names no card.
  void aCashSaleRowNamesNoCard() {
    openCheckout(7.41);
    confirm("Cash", 7.41);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Service Unavailable"}}, 0, -1, 503));
    tender();
    m_state.reset();
    QPointer<CardApprovalsDialog> list = openList();
    QVERIFY(list);
    QCOMPARE(shownRows(list), 1);
    QLabel *line = list->findChild<QLabel *>(QStringLiteral("approvalInvoice"));
    QVERIFY(line && line->isVisible());
    QVERIFY2(line->text().startsWith(QStringLiteral("The back office has not said whether it made this sale's invoice (it is"
                                                    " asked each time this list opens), so its money is not handed back"
                                                    " here.")),
             qPrintable(line->text()));
    QVERIFY(!line->text().contains(QStringLiteral("card")));
    QVERIFY(list->refundButtons(0).isEmpty());
    QVERIFY(saveScreenshot(&m_window, QStringLiteral("sale-list-cash-sale")));
  }

  // The list never holds the till: Close, a tap outside it and Escape close it, with a refund's question open too
  // (asked again when it opens again); the banner opens it again.
  void theListAlwaysCloses() {
    const QString reference = refusedCardSale({{"Debit", 741}});
    QVERIFY(!reference.isEmpty());
    QPointer<CardApprovalsDialog> list = openList();
    QVERIFY(list);
    click(list->closeButton());
    QTRY_VERIFY(list.isNull());

    list = openList();
    QVERIFY(list);
    QTest::mouseClick(DialogBarrier::enclosing(list), Qt::LeftButton, {}, QPoint(4, 4));
    QTRY_VERIFY(list.isNull());

    // A refund whose outcome waits for the cashier's word (its card marked as asked): the question is open and
    // keys answer nothing, but Escape closes the list.
    std::optional<SaleRecord> sale = SaleRecord::load(reference);
    QVERIFY(sale && sale->markCardRefundAsked(0));
    list = openList();
    QVERIFY(list);
    QVERIFY(list->state()->awaitingTerminalAnswer);
    QVERIFY(list->wentThroughButton()->isVisible());
    QVERIFY(inWindow(list->closeButton()));
    QTest::keyClick(list->wentThroughButton(), Qt::Key_Return);
    QVERIFY(list->state()->awaitingTerminalAnswer);
    pressEscape(list);
    QTRY_VERIFY(list.isNull());
    QCOMPARE(SaleRecord::waitingCount(), 1);

    // The banner brings it back, the question with it.
    CardApprovalsBanner banner;
    QCOMPARE(banner.count(), 1);
    banner.click();
    QTRY_VERIFY((list = m_window.findChild<CardApprovalsDialog *>()) && list->isVisible());
    QTRY_VERIFY(list->state()->awaitingTerminalAnswer);
    click(list->didNotGoThroughButton());
    QTRY_VERIFY(list->refundButton(0));
    click(list->closeButton());
    QTRY_VERIFY(list.isNull());
  }

  // A card sale handed to the upload from the list, refused (422) by the back office while the list is open: the
  // list follows the upload, and the sale's card button shows as soon as the refusal is noted; the card then goes
  // back at the terminal peer, once.
  void aSaleRefusedByTheUploadShowsItsButtonAtOnce() {
    openCheckout(7.41);
    confirmCard("Debit", 7.41);
    const QString reference = state().clientReference;
    QVERIFY(QCoro::waitFor(state().leave(CheckoutState::LeaveChoice::ClearCart)));
    m_state.reset();
    QPointer<CardApprovalsDialog> list = openList();
    QVERIFY(list);
    QVERIFY(list->postButton(0));
    QVERIFY(list->refundButtons(0).size() == 1);

    // The upload's POST is held at the back office, then refused.
    RouteOverride refused = reply(Json{{"message", "Customer is blocked"}}, 0, -1, 422);
    refused.hold = true;
    m_office.setOverride("INVOICE", "POST", "invoices", refused);
    InvoiceSyncController *sync = Get::find<InvoiceSyncController>();
    click(list->postButton(0));
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 15000);
    // Kept for the upload: no button while the back office is asked.
    QTRY_VERIFY(list->state()->sales.size() == 1 && list->state()->sales[0].invoiceState == SaleRecord::kInvoiceKept);
    QVERIFY(list->refundButtons(0).isEmpty());
    QVERIFY(!list->postButton(0));
    QVERIFY(saveScreenshot(&m_window, QStringLiteral("sale-list-kept-for-upload")));

    QCOMPARE(m_office.releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing.value(), 15000);
    QTRY_VERIFY(list->refundButton(0));
    QCOMPARE(list->refundButton(0)->text(), QStringLiteral("Refund Debit $7.41"));
    QVERIFY(list->findChild<QLabel *>(QStringLiteral("approvalInvoice"))->text().startsWith(
        QStringLiteral("The back office refused this sale's invoice (Customer is blocked): it holds none.")));
    QVERIFY(inWindow(list->refundButton(0)));
    QVERIFY(saveScreenshot(&m_window, QStringLiteral("sale-list-refused-by-upload")));

    m_office.clearOverrides();
    click(list->refundButton(0));
    QTRY_COMPARE_WITH_TIMEOUT(SaleRecord::waitingCount(), 0, 15000);
    QCOMPARE(terminalRequests("Refund"), 1);
    QVERIFY(!SaleRecord::load(reference));
    QTRY_COMPARE(shownRows(list), 0);
  }

  // A list closed while its refund waits on the terminal: the refund goes on. A list opened meanwhile shows the
  // terminal's wait, asks nothing about the card and offers it to nobody; once the exchange ends without a clear
  // answer (cancelled there), that list asks whether it went through, and the answer settles the sale.
  void aRefundGoesOnWhenTheListCloses() {
    const QString reference = refusedCardSale({{"Debit", 741}});
    QVERIFY(!reference.isEmpty());
    m_terminal.script({FakeTerminal::Behaviour::Silence});
    QPointer<CardApprovalsDialog> list = openList();
    QVERIFY(list);
    click(list->refundButton(0));
    QTRY_COMPARE_WITH_TIMEOUT(terminalRequests("Refund"), 1, 15000);
    QVERIFY(list->state()->refunding);
    QVERIFY(inWindow(list->closeButton()) && list->closeButton()->isEnabled());
    click(list->closeButton());
    QTRY_VERIFY(list.isNull());
    QVERIFY(PaymentTerminalExchange::isRunning());

    list = openList();
    QVERIFY(list);
    QVERIFY(!list->state()->awaitingTerminalAnswer);
    QVERIFY(list->refundButtons(0).isEmpty());
    // It shows the terminal's wait, and cancels it there.
    QTRY_VERIFY(list->cancelOnTerminalButton()->isVisible());
    QVERIFY(inWindow(list->cancelOnTerminalButton()));
    QVERIFY(saveScreenshot(&m_window, QStringLiteral("sale-list-refund-of-a-closed-list")));
    click(list->cancelOnTerminalButton());
    QTRY_VERIFY_WITH_TIMEOUT(list->state()->awaitingTerminalAnswer, 15000);
    QTRY_VERIFY(list->wentThroughButton()->isVisible());
    QCOMPARE(list->state()->questionReference, reference);
    click(list->wentThroughButton());
    QTRY_COMPARE_WITH_TIMEOUT(SaleRecord::waitingCount(), 0, 15000);
    QCOMPARE(terminalRequests("Refund"), 1);
    QTRY_COMPARE(shownRows(list), 0);
  }
};

QTEST_MAIN(TestSaleList)
#include "test_sale_list.moc"
