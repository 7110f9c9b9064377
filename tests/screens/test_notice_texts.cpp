// Every notice the checkout, the card approvals dialog and the refunds show, drawn whole at 1280 x 720: the
// real notices over the real page they stand on (the checkout page, the approvals dialog, the refund page),
// each grabbed and checked: its whole text laid out (nothing cut, no ellipsis), every line painted inside the
// card and the card inside the window, no label clipped, text contrast as the screen walk checks it. The texts
// come from the product: the ones it holds as functions from a table (one row: title, message, kind), the ones
// built where they are said from the flows that say them (a cashier's taps against the local back office and
// the card terminal peer). The questions that come as dialogs (leaving a sale not finished, the terminal's
// "Did the payment go through?", the approvals dialog's lines) are checked in their dialogs. A new text is a
// row of textRows() when the product holds it as a function, else a flow that shows it.
#include "app/components/elided_label.h"
#include "app/components/invoices/card_approvals_dialog.h"
#include "app/components/modal_dialog.h"
#include "app/components/toast_overlay.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/card_approvals_state.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/controller/order_controller/sale_words.h"
#include "app/components/custom_dropdown.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_payment_state.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/pages/invoice_screen/invoice_refund_screen.h"
#include "app/pages/invoice_screen/refunds/invoice_refund_payment_screen.h"
#include "app/pages/invoice_screen/refunds/invoice_refund_products_screen.h"
#include "app/pages/sales_screen/product_details/checkout_screen.h"
#include "core/json.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/checkout_suite.h"
#include "support/sale_suite.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/ui_actions.h"
#include "utils/local_storage/record_store.h"
#include "utils/repository/payment_terminal_exchange.h"

#include "../refund/refund_fixture.h"
#include "../refund/refund_pages.h"

#include <QCheckBox>
#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QVBoxLayout>
#include <QtTest>

using B = FakeTerminal::Behaviour;
using office::reply;

namespace {

// One notice as the product shows it.
struct Notice {
  QString title, message, kind;
};

QString bare(QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); }

} // namespace

class TestNoticeTexts : public QObject, public CheckoutSuite {
  Q_OBJECT
  QWidget m_window;
  std::unique_ptr<ToastOverlay> m_overlay;
  QPointer<CheckoutScreen> m_checkout;
  QPointer<InvoiceRefundScreen> m_refundPage;

  // ---- the texts the product holds as functions: one row per notice (title, message, kind). A text built
  // where it is said is shown by its flow below instead.
  static QList<std::pair<const char *, Notice>> textRows() {
    return {
        {"payments fixed", {QStringLiteral("Payments Fixed"), CheckoutState::frozenText(), QStringLiteral("error")}},
        {"card payment not started",
         {QStringLiteral("Card Payment Not Started"), CheckoutState::cardNotStartedText(), QStringLiteral("error")}},
    };
  }

  // ---- the checkout page over a cart of `lines`, in the window; its state drives the flows.
  CheckoutState &state() override { return *m_checkout->state(); }
  void openCheckout(const Json &lines) {
    loadCart(Json{{"items", lines}});
    m_checkout = new CheckoutScreen(true, &m_window);
    m_window.layout()->addWidget(m_checkout);
    m_checkout->show();
    QTRY_VERIFY(m_checkout->findChild<QWidget *>(QStringLiteral("tile_Cash")));
  }
  void openCheckout(double price) { openCheckout(Json::array({cartLine("ITM-000001", "Blue Dream", 1.0, price)})); }
  // A sale of 42.50 whose card payment of 20.00 was approved and whose invoice the back office then answered
  // with `status` (the cash line settles the rest): kept on this terminal with its card, the cart cleared.
  void keepACardSale(int status, const char *said = "Service Unavailable") {
    openCheckout(42.5);
    confirmCard("Debit", 20.0);
    confirm("Cash", 22.5);
    RouteOverride o = reply(Json{{"message", said}}, 0, -1, status);
    o.runRoute = status >= 500;
    m_office.setOverride("INVOICE", "POST", "invoices", o);
    tender();
    QVERIFY(state().sale().holdsMoney());
    QVERIFY(QCoro::waitFor(state().leave(CheckoutState::LeaveChoice::ClearCart)));
    m_office.clearOverrides();
    quietPromotionsAndTaxes(m_office);
    // The checkout's notices are the checkout rows'; what follows is the dialog's.
    m_toasts.clear();
  }

  // ---- the flows of the checkout: each leaves the notices it showed in m_toasts.
  void cashSale() {
    openCheckout(42.5);
    confirm("Cash", 50.0, true);
    QVERIFY(waitForSaleResult(m_nav, 10000));
  }
  void shortPayment() {
    openCheckout(42.5);
    confirm("Cash", 42.49);
    tender();
  }
  void cardAboveWhatIsLeft() {
    openCheckout(20.0);
    confirm("Debit", 25.0);
  }
  void cardDeclined() {
    openCheckout(20.0);
    m_terminal.script({B::Decline});
    confirmCard("Debit", 20.0);
  }
  void terminalUnreachable() {
    openCheckout(20.0);
    PaymentTerminalExchange::setConnector([](QTcpSocket *socket, const QString &, quint16) {
      socket->connectToHost(QStringLiteral("127.0.0.1"), 1); // refused
    });
    auto back = qScopeGuard([] { PaymentTerminalExchange::setConnector(nullptr); });
    confirmCard("Debit", 20.0);
  }
  void terminalUnclear() {
    openCheckout(20.0);
    PaymentTerminalExchange::setTimeouts(std::chrono::seconds(10), std::chrono::milliseconds(300));
    auto back = qScopeGuard([] { PaymentTerminalExchange::resetTimeouts(); });
    m_terminal.script({B::Silence});
    confirmCard("Debit", 20.0);
    QVERIFY(state().awaitingTerminalAnswer);
    // The question comes as a dialog over the page, its whole text in it.
    QWidget *question = nullptr;
    QTRY_VERIFY((question = m_window.findChild<QWidget *>(QStringLiteral("terminalQuestionDialog"))) && question->isVisible());
    QCOMPARE(question->findChild<QLabel *>(QStringLiteral("terminalQuestionText"))->text(), CheckoutState::terminalQuestion());
    QCOMPARE(dialogFaults(question, QStringLiteral("question-checkout")), QStringList());
    QPointer<QWidget> shown(question);
    click(question->findChild<QPushButton *>(QStringLiteral("terminalDidNotGoThrough")));
    QTRY_VERIFY(shown.isNull());
    QVERIFY(!state().awaitingTerminalAnswer);
  }
  void cardWithoutAnIntegratedTerminal() {
    RouteOverride plain;
    plain.json = sale_builders::parse(R"({"statusCode":200,"result":[{"id":"MOP-CASH","name":"Cash","type":"Cash"},)"
                                      R"({"id":"MOP-DEBIT","name":"Debit","type":"Bank"}]})");
    m_office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile", plain);
    openCheckout(20.0);
    confirm("Debit", 20.0);
  }
  void pointsBeyondTheCustomers() {
    m_sale->selectedCustomer.set(customerWithPoints());
    auto back = qScopeGuard([this] { m_sale->selectedCustomer.set(std::nullopt); });
    openCheckout(20.0);
    state().select(0);
    QCoro::waitFor(state().confirm(15.0));
    QCoro::waitFor(state().confirm(5.0));
  }
  void invoiceRefused() {
    openCheckout(42.5);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Stock is short"}}, 0, 1, 400));
    confirm("Cash", 42.5);
    tender();
  }
  void invoiceRefusedAfterACard() {
    openCheckout(20.0);
    confirmCard("Debit", 20.0);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Service Unavailable"}}, 0, -1, 422));
    tender();
  }
  void noClearAnswerAfterACard() {
    openCheckout(20.0);
    confirmCard("Debit", 20.0);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Service Unavailable"}}, 0, -1, 503));
    tender();
  }
  // The back office's own words come first: a long one makes the longest notice.
  void longWordsAfterACard() {
    openCheckout(20.0);
    confirmCard("Debit", 20.0);
    const char *said = "The invoice service is being updated and cannot take new invoices for a few minutes; every"
                       " invoice sent meanwhile is queued and made as soon as the service is back, in the order it came.";
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", said}}, 0, -1, 503));
    tender();
  }
  void cashAnswered503ThenChanged() {
    openCheckout(7.41);
    m_office.setOverride("INVOICE", "POST", "invoices", madeThen503());
    confirm("Cash", 7.41);
    tender();
    state().removePayment(sale_builders::paymentIndex(state(), "Cash"));
  }
  // The cart kept with its card refuses a new line, and says why and what to do.
  void keptCartRefusesAChange() {
    openCheckout(20.0);
    confirmCard("Debit", 20.0);
    QVERIFY(QCoro::waitFor(state().leave(CheckoutState::LeaveChoice::KeepCart)));
    delete m_checkout;
    QVERIFY(!QCoro::waitFor(m_sale->addItemToCart(nullptr, sale_builders::item("ITM-000002", 42.81), 42.81)));
    QVERIFY(m_toasts.hasTitle(QStringLiteral("Cart Is Paid")));
  }
  // A 409 whose body names no invoice: the back office holds one under this reference; never "Failed".
  void invoiceHeldUnreadably() {
    openCheckout(9.99);
    confirm("Cash", 9.99);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Duplicate invoice"}}, 0, 1, 409));
    tender();
    QVERIFY(m_toasts.hasTitle(QStringLiteral("Invoice Already Held")));
  }
  // A 503 whose body claims the invoice was made: the cause is shown, not those words.
  void failureClaimingSuccess() {
    openCheckout(7.41);
    confirm("Cash", 7.41);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Invoice created successfully"}}, 0, 1, 503));
    tender();
  }
  void noReply() {
    openCheckout(42.5);
    confirm("Cash", 42.5);
    m_office.setOverride("INVOICE", "POST", "invoices", unanswered());
    tender();
  }
  void unreadableReply() {
    openCheckout(42.5);
    confirm("Cash", 42.5);
    m_office.setOverride("INVOICE", "POST", "invoices", brokenAfterTheRoute("{\"result\": {"));
    tender();
  }
  void invoiceHeldWithOtherPayments() {
    openCheckout(7.41);
    const std::string reference = state().clientReference.toStdString();
    const Json held{{"statusCode", 409},
                    {"message", "Duplicate invoice"},
                    {"client_reference", reference},
                    {"name", "ACC-PSINV-2026-09999"},
                    {"result", Json{{"name", "ACC-PSINV-2026-09999"}, {"id", "ACC-PSINV-2026-09999"}, {"grand_total", 7.41},
                                    {"payments", Json::array({Json{{"mode_of_payment", "Cash"},
                                                                   {"mode_of_payment_id", "MOP-CASH"},
                                                                   {"amount", 7.41}}})}}}};
    confirmCard("Debit", 7.41);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(held, 0, 1, 409));
    tender();
  }
  void cardRecordRefused() {
    openCheckout(20.0);
    confirmCard("Debit", 20.0);
    m_office.setOverride("INVOICE", "POST", "invoices/*/transaction",
                         reply(Json{{"message", "The payment record could not be saved"}}, 0, -1, 400));
    tender();
  }

  // A sale kept with its card waits on the Invoice page: the next checkout names it as it opens.
  void unfinishedSaleNamedAtTheCheckout() {
    keepACardSale(422);
    delete m_checkout;
    openCheckout(9.99);
    QTRY_VERIFY(m_toasts.hasTitle(QStringLiteral("Unfinished Sale")));
  }

  using Flow = void (TestNoticeTexts::*)();
  static QList<std::pair<const char *, Flow>> checkoutFlows() {
    return {{"a cash sale", &TestNoticeTexts::cashSale},
            {"a payment short of the total", &TestNoticeTexts::shortPayment},
            {"a card amount above what is left", &TestNoticeTexts::cardAboveWhatIsLeft},
            {"a declined card", &TestNoticeTexts::cardDeclined},
            {"an unreachable terminal", &TestNoticeTexts::terminalUnreachable},
            {"no clear answer from the terminal", &TestNoticeTexts::terminalUnclear},
            {"a card mode without a terminal", &TestNoticeTexts::cardWithoutAnIntegratedTerminal},
            {"points beyond the customer's", &TestNoticeTexts::pointsBeyondTheCustomers},
            {"an invoice refused", &TestNoticeTexts::invoiceRefused},
            {"an invoice refused after a card", &TestNoticeTexts::invoiceRefusedAfterACard},
            {"no clear answer after a card", &TestNoticeTexts::noClearAnswerAfterACard},
            {"the back office's long words after a card", &TestNoticeTexts::longWordsAfterACard},
            {"a cash invoice answered 503, then its payment changed", &TestNoticeTexts::cashAnswered503ThenChanged},
            {"a cart kept with a card refuses a new line", &TestNoticeTexts::keptCartRefusesAChange},
            {"a 409 that cannot be read", &TestNoticeTexts::invoiceHeldUnreadably},
            {"a 503 whose body claims success", &TestNoticeTexts::failureClaimingSuccess},
            {"no reply to the invoice", &TestNoticeTexts::noReply},
            {"an unreadable reply to the invoice", &TestNoticeTexts::unreadableReply},
            {"an invoice held with other payments", &TestNoticeTexts::invoiceHeldWithOtherPayments},
            {"a card record refused", &TestNoticeTexts::cardRecordRefused},
            {"an unfinished sale named as the checkout opens", &TestNoticeTexts::unfinishedSaleNamedAtTheCheckout}};
  }

  // ---- the approvals dialog, opened over the window on the sales kept on this terminal.
  QPointer<CardApprovalsDialog> openApprovals() {
    startTask(CardApprovalsDialog::open(&m_window), "approvals dialog");
    QPointer<CardApprovalsDialog> dialog;
    if (!QTest::qWaitFor([&] { return (dialog = m_window.findChild<CardApprovalsDialog *>()) != nullptr; }, 5000))
      return nullptr;
    if (!QTest::qWaitFor([&] { return dialog && !dialog->state()->asking; }, 15000)) return nullptr;
    return dialog;
  }
  // The dialog holds every line whole: no label clipped or faint, nothing outside the window.
  QStringList dialogFaults(QWidget *dialog, const QString &picture) {
    QStringList faults = screen_checks::clippedTexts(dialog) + screen_checks::lowContrastTexts(dialog) +
                         screen_checks::lowContrastControls(dialog) +
                         screen_checks::outside(dialog, QRect(dialog->mapFrom(&m_window, QPoint(0, 0)), m_window.size()));
    saveScreenshot(&m_window, picture);
    return faults;
  }
  void approvalsPost() {
    keepACardSale(422);
    QPointer<CardApprovalsDialog> dialog = openApprovals();
    QVERIFY(dialog);
    QCOMPARE(dialogFaults(dialog, QStringLiteral("approvals-refused")), QStringList());
    // The cash keyed at the checkout that was left is asked about first; taken, it covers the sale, but the
    // refusal stands: the sale is not posted, its card is handed back.
    QVERIFY(!dialog->postButton(0));
    click(dialog->findChild<QPushButton *>(QStringLiteral("approvalCashTaken")));
    QTRY_VERIFY(dialog->refundButton(0));
    QVERIFY(!dialog->postButton(0));
    click(dialog->refundButton(0));
    QTRY_VERIFY(!m_toasts.toasts.isEmpty());
  }
  void approvalsRecord() {
    keepACardSale(503);
    QPointer<CardApprovalsDialog> dialog = openApprovals();
    QVERIFY(dialog);
    QCOMPARE(dialogFaults(dialog, QStringLiteral("approvals-held")), QStringList());
    click(dialog->recordButton(0));
    QTRY_VERIFY(!m_toasts.toasts.isEmpty());
  }
  void approvalsRefund() {
    keepACardSale(422);
    QPointer<CardApprovalsDialog> dialog = openApprovals();
    QVERIFY(dialog);
    click(dialog->refundButton(0));
    // The refund's outcome, after the progress note.
    QTRY_VERIFY_WITH_TIMEOUT(dialog && !dialog->state()->refunding, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_toasts.toasts.cbegin(), m_toasts.toasts.cend(),
                                         [](const RecordingNotifier::Toast &t) {
                                           return t.kind != QLatin1String("waiting") && t.kind != QLatin1String("done");
                                         }),
                             15000);
  }
  // A cash sale whose invoice POST got a 503 (nothing made) and whose page went (the till died): the list's look-up
  // posts it once and says so.
  void approvalsCashSaleFinished() {
    openCheckout(7.41);
    confirm("Cash", 7.41);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Service Unavailable"}}, 0, 1, 503));
    tender();
    delete m_checkout;
    m_toasts.clear();
    QPointer<CardApprovalsDialog> dialog = openApprovals();
    QVERIFY(dialog);
    QTRY_VERIFY(m_toasts.hasTitle(QStringLiteral("Sale Finished")));
  }
  static QList<std::pair<const char *, Flow>> approvalsFlows() {
    return {{"a cash sale finished by the look-up", &TestNoticeTexts::approvalsCashSaleFinished},
            {"a refused sale handed back", &TestNoticeTexts::approvalsPost},
            {"a held sale's card recorded", &TestNoticeTexts::approvalsRecord},
            {"a refused sale's card refunded", &TestNoticeTexts::approvalsRefund}};
  }

  // ---- the refund page in the window, on an invoice of the local back office (A: 2 for 20.00, B: 1 for 5.00).
  InvoiceRefundProductsScreen *openRefund(const QString &name) {
    m_refundPage = new InvoiceRefundScreen(name, [] {}, &m_window);
    m_window.layout()->addWidget(m_refundPage);
    m_refundPage->show();
    return refund_pages::products(m_refundPage);
  }
  // The refund of `rows` of the invoice at its payment step, `mode` chosen (none: nothing chosen).
  InvoiceRefundPaymentScreen *refundStep(const QString &name, const QList<int> &rows, const char *mode) {
    InvoiceRefundProductsScreen *p = openRefund(name);
    if (!p) return nullptr;
    for (int r : rows) click(p->findChild<QCheckBox *>(QStringLiteral("refundSelect_%1").arg(r)));
    click(p->nextButton());
    InvoiceRefundPaymentScreen *pay = refund_pages::payment(m_refundPage);
    if (pay && mode) pay->state()->chooseMode(QString::fromLatin1(mode));
    return pay;
  }
  // A tap on "Refund Invoice", waiting until the refund has its outcome.
  void tapRefund(InvoiceRefundPaymentScreen *pay) {
    QVERIFY(pay);
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(!pay->state()->isProcessing, 15000);
  }
  void cashRefund() { tapRefund(refundStep(refund_fixture::makeInvoice({{"MOP-CASH", "Cash", 28.45}}), {1}, "MOP-CASH")); }
  void refundRefused() {
    InvoiceRefundPaymentScreen *pay = refundStep(refund_fixture::makeInvoice({{"MOP-CASH", "Cash", 28.45}}), {1}, "MOP-CASH");
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund",
                         reply(Json{{"message", "The store's refund limit for today has been reached"}}, 0, -1, 422));
    tapRefund(pay);
  }
  void refundReplyLost() {
    InvoiceRefundPaymentScreen *pay = refundStep(refund_fixture::makeInvoice({{"MOP-CASH", "Cash", 28.45}}), {1}, "MOP-CASH");
    RouteOverride lost = refund_fixture::lostReply();
    lost.times = -1;
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund", lost);
    m_office.setOverride("INVOICE", "GET", "invoices/**", unanswered());
    tapRefund(pay);
  }
  void refundWithoutAMode() { tapRefund(refundStep(refund_fixture::makeInvoice({{"MOP-CASH", "Cash", 28.45}}), {1}, nullptr)); }
  void refundRowsNotAdding() {
    InvoiceRefundPaymentScreen *pay = refundStep(refund_fixture::makeInvoice({{"MOP-CASH", "Cash", 28.45}}), {1}, "MOP-CASH");
    QVERIFY(pay);
    pay->state()->updateOtherAmounts(0, QStringLiteral("1"));
    tapRefund(pay);
  }
  void refundRowAboveWhatItsModePaid() {
    InvoiceRefundPaymentScreen *pay = refundStep(
        refund_fixture::makeInvoice({{"MOP-DEBIT", "Debit", 20.0, true}, {"MOP-CASH", "Cash", 8.45}}), {0, 1}, "MOP-CASH");
    QVERIFY(pay);
    pay->state()->updateOtherAmounts(0, QStringLiteral("28.45"));
    tapRefund(pay);
  }
  void refundUnits() {
    InvoiceRefundProductsScreen *p = openRefund(refund_fixture::makeInvoice({{"MOP-CASH", "Cash", 28.45}}));
    QVERIFY(p);
    click(p->findChild<QCheckBox *>(QStringLiteral("refundSelect_0")));
    click(p->findChild<QPushButton *>(QStringLiteral("refundPlus_0")));
    click(p->findChild<QPushButton *>(QStringLiteral("refundMinus_0")));
    click(p->findChild<QPushButton *>(QStringLiteral("refundMinus_0")));
  }
  void refundOfALineWithNothingLeft() {
    InvoiceRefundProductsScreen *p = openRefund(refund_fixture::makeInvoice({{"MOP-CASH", "Cash", 28.45}}, 2));
    QVERIFY(p);
    click(p->findChild<QCheckBox *>(QStringLiteral("refundSelect_0")));
  }
  void cardRefundApproved() {
    tapRefund(refundStep(refund_fixture::makeInvoice({{"MOP-DEBIT", "Debit", 28.45, true}}), {1}, "MOP-DEBIT"));
  }
  void cardRefundDeclined() {
    InvoiceRefundPaymentScreen *pay = refundStep(refund_fixture::makeInvoice({{"MOP-DEBIT", "Debit", 28.45, true}}), {1}, "MOP-DEBIT");
    m_terminal.script({B::Decline});
    tapRefund(pay);
  }
  void cardRefundUnclear() {
    InvoiceRefundPaymentScreen *pay = refundStep(refund_fixture::makeInvoice({{"MOP-DEBIT", "Debit", 28.45, true}}), {1}, "MOP-DEBIT");
    PaymentTerminalExchange::setTimeouts(std::chrono::seconds(10), std::chrono::milliseconds(300));
    auto back = qScopeGuard([] { PaymentTerminalExchange::resetTimeouts(); });
    m_terminal.script({B::Silence});
    QVERIFY(pay);
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(pay->state()->awaitingTerminalAnswer, 10000);
    QWidget *question = nullptr;
    QTRY_VERIFY((question = m_window.findChild<QWidget *>(QStringLiteral("terminalQuestionDialog"))) && question->isVisible());
    QCOMPARE(question->findChild<QLabel *>(QStringLiteral("terminalQuestionText"))->text(), RefundPaymentState::terminalQuestion());
    QCOMPARE(dialogFaults(question, QStringLiteral("question-refund")), QStringList());
    QPointer<QWidget> shown(question);
    click(question->findChild<QPushButton *>(QStringLiteral("terminalDidNotGoThrough")));
    QTRY_VERIFY(shown.isNull());
    QVERIFY(!pay->state()->awaitingTerminalAnswer);
  }
  // Debit and Credit Card, the Credit Card's refund declined: what is owed, then its share handed back in cash.
  void cardShareHandedBackInCash() {
    const QString name = refund_fixture::makeInvoice({{"MOP-DEBIT", "Debit", 15.0, true, 111111},
                                                      {"MOP-CREDIT", "Credit Card", 13.45, true, 222222}});
    m_terminal.setRefusedReferences({222222});
    auto accept = qScopeGuard([this] { m_terminal.setRefusedReferences({}); });
    InvoiceRefundPaymentScreen *pay = refundStep(name, {0, 1}, "MOP-DEBIT");
    QVERIFY(pay);
    pay->state()->chooseMode(QStringLiteral("MOP-CREDIT"));
    tapRefund(pay);
    QTRY_COMPARE(pay->owedWays().size(), qsizetype(1));
    pay->owedWays().value(0)->choose(1);
    tapRefund(pay);
  }
  void cardWithoutItsTerminalResult() {
    tapRefund(refundStep(refund_fixture::makeInvoice({{"MOP-DEBIT", "Debit", 28.45, false}}), {1}, "MOP-DEBIT"));
  }
  static QList<std::pair<const char *, Flow>> refundFlows() {
    return {{"a cash refund", &TestNoticeTexts::cashRefund},
            {"a refund refused", &TestNoticeTexts::refundRefused},
            {"a refund whose reply is lost", &TestNoticeTexts::refundReplyLost},
            {"a refund without a payment method", &TestNoticeTexts::refundWithoutAMode},
            {"payment rows that do not add up", &TestNoticeTexts::refundRowsNotAdding},
            {"a row above what its mode paid", &TestNoticeTexts::refundRowAboveWhatItsModePaid},
            {"units beyond the line's", &TestNoticeTexts::refundUnits},
            {"a line with nothing left", &TestNoticeTexts::refundOfALineWithNothingLeft},
            {"a card refund approved", &TestNoticeTexts::cardRefundApproved},
            {"a card refund declined", &TestNoticeTexts::cardRefundDeclined},
            {"no clear answer on a card refund", &TestNoticeTexts::cardRefundUnclear},
            {"a card without its terminal result", &TestNoticeTexts::cardWithoutItsTerminalResult},
            {"a card share handed back in cash", &TestNoticeTexts::cardShareHandedBackInCash}};
  }

  // ---- the check: `n` on the overlay over the window as it stands, grabbed into `picture`; the faults
  // (empty when its whole text is drawn).
  QStringList drawnWhole(const Notice &n, const QString &picture) {
    m_overlay->clear();
    m_overlay->showToast(n.message, n.title, n.kind);
    QPointer<ToastCard> card = m_overlay->current();
    if (!card || !card->isVisible()) return {QStringLiteral("no notice on screen")};
    QStringList faults;
    const QRect inWindow(card->mapTo(&m_window, card->cardRect().topLeft()), card->cardRect().size());
    if (!m_window.rect().contains(inWindow)) faults << QStringLiteral("the card reaches outside the window");
    if (card->scrolls()) faults << QStringLiteral("the text does not fit the window: it scrolls");
    // The whole text is laid out: the lines hold every character of it, no ellipsis put in.
    ElidedLabel *label = card->messageLabel();
    const QStringList lines = label->visibleLines();
    if (bare(lines.join(QString())) != bare(n.message))
      faults << QStringLiteral("laid out as: ") + lines.join(QStringLiteral(" / "));
    // Every line inside the card, and painted: its band of the grab holds pixels of the text's colour.
    const QFontMetrics fm(label->font());
    const QImage shot = m_window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < lines.size(); ++i) {
      const QRect band(label->mapTo(&m_window, QPoint(0, i * fm.lineSpacing())), QSize(label->width(), fm.lineSpacing()));
      if (!inWindow.contains(band)) {
        faults << QStringLiteral("line %1 lies outside the card").arg(i + 1);
        continue;
      }
      int inked = 0;
      for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
          inked += screen_checks::contrastRatio(QColor::fromRgb(shot.pixel(x, y)), card->backgroundColor()) >= 3.0;
      if (inked < 5 && !lines[i].isEmpty()) faults << QStringLiteral("line %1 is not drawn: %2").arg(i + 1).arg(lines[i]);
    }
    faults << screen_checks::clippedTexts(card) << screen_checks::lowContrastTexts(card)
           << screen_checks::lowContrastControls(card);
    // It stays while it can be read.
    if (m_overlay->displayMsFor(n.message) < ToastOverlay::kDefaultDisplayMs)
      faults << QStringLiteral("it stays %1 ms").arg(m_overlay->displayMsFor(n.message));
    saveScreenshot(&m_window, picture);
    m_overlay->clear();
    return faults;
  }

  // What the flow showed: every notice but the "done" that only ends a wait.
  QList<Notice> shown() const {
    QList<Notice> out;
    for (const RecordingNotifier::Toast &t : m_toasts.toasts)
      if (t.kind != QLatin1String("done")) out.append({t.title, t.message, t.kind});
    return out;
  }
  // Runs the flow the row names and checks each notice it showed over the window as the flow left it.
  void checkFlow(const QList<std::pair<const char *, Flow>> &flows, const QString &prefix) {
    QFETCH(QString, flow);
    Flow run = nullptr;
    for (const auto &entry : flows)
      if (flow == QLatin1String(entry.first)) run = entry.second;
    QVERIFY(run);
    (this->*run)();
    if (QTest::currentTestFailed()) return;
    const QList<Notice> notices = shown();
    QVERIFY2(!notices.isEmpty(), "the flow showed no notice");
    QString picture = prefix + flow;
    picture.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    for (int i = 0; i < notices.size(); ++i) {
      const QStringList faults = drawnWhole(notices[i], picture + QStringLiteral("-%1").arg(i + 1));
      QVERIFY2(faults.isEmpty(), qPrintable(notices[i].title + QStringLiteral(": ") + notices[i].message +
                                            QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
    }
  }
  static void addFlows(const QList<std::pair<const char *, Flow>> &flows) {
    QTest::addColumn<QString>("flow");
    for (const auto &entry : flows) QTest::newRow(entry.first) << QString::fromLatin1(entry.first);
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
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    overlay::setDefaultHost(&m_window);
    m_overlay = std::make_unique<ToastOverlay>(&m_window);
    m_overlay->setDisplayMs(ToastOverlay::kDefaultDisplayMs);
  }
  void init() {
    startCase();
    quietPromotionsAndTaxes(m_office);
    Get::find<OfflineController>()->isOfflineMode = false;
    forgetKeptSales();
  }
  void cleanup() {
    closeDialogsAndWait();
    delete m_checkout;
    delete m_refundPage;
    m_overlay->clear();
    endCase();
    QCoro::waitFor(m_sale->waitForTotals());
  }
  void cleanupTestCase() {
    m_overlay.reset();
    overlay::setDefaultHost(nullptr);
    stopSuite();
  }

  // The texts the product holds as functions, over the checkout page.
  void noticeTexts_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("kind");
    for (const auto &[name, n] : textRows()) QTest::newRow(name) << n.title << n.message << n.kind;
  }
  void noticeTexts() {
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, kind);
    openCheckout(42.5);
    QString picture = QStringLiteral("text-") + QString::fromLatin1(QTest::currentDataTag());
    picture.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    const QStringList faults = drawnWhole({title, message, kind}, picture);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n  "))));
  }

  void checkoutNotices_data() { addFlows(checkoutFlows()); }
  void checkoutNotices() {
    checkFlow(checkoutFlows(), QStringLiteral("checkout-"));
  }

  void approvalsNotices_data() { addFlows(approvalsFlows()); }
  void approvalsNotices() {
    checkFlow(approvalsFlows(), QStringLiteral("approvals-"));
    RecordStore::box("cardApprovals").clear();
  }

  void refundNotices_data() { addFlows(refundFlows()); }
  void refundNotices() {
    checkFlow(refundFlows(), QStringLiteral("refund-"));
  }

  // A sale kept with its card: the next checkout's Unfinished Sale notice, the cart's note and the list's opening
  // words name, quoted, exactly the buttons the list shows for it, whatever it offers (asked about its cash, posted
  // or handed back once its cash is taken, its card recorded on the invoice the back office was found to hold).
  void waitingWordsNameTheListsButtons_data() {
    QTest::addColumn<int>("status"); // the invoice POST's answer at the checkout
    QTest::addColumn<bool>("cashTaken");
    QTest::newRow("refused, its cash not answered") << 422 << false;
    QTest::newRow("refused, its cash taken") << 422 << true;
    QTest::newRow("made without a clear answer") << 503 << false;
  }
  void waitingWordsNameTheListsButtons() {
    QFETCH(int, status);
    QFETCH(bool, cashTaken);
    keepACardSale(status);
    if (QTest::currentTestFailed()) return;
    QPointer<CardApprovalsDialog> dialog = openApprovals();
    QVERIFY(dialog);
    if (cashTaken) {
      click(dialog->findChild<QPushButton *>(QStringLiteral("approvalCashTaken")));
      QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("approvalCashHandedBack")) || dialog->refundButton(0));
    }
    QStringList buttons;
    for (QWidget *row : dialog->findChildren<QWidget *>(QStringLiteral("approvalRow")))
      if (row->isVisible())
        for (QPushButton *b : row->findChildren<QPushButton *>())
          if (b->isVisibleTo(row)) buttons << b->text();
    QVERIFY(!buttons.isEmpty());
    const QString intro = dialog->introLabel()->text();
    QString picture = QStringLiteral("list-") + QString::fromLatin1(QTest::currentDataTag());
    picture.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    QCOMPARE(dialogFaults(dialog, picture), QStringList());
    QVERIFY(closeDialogsAndWait());
    delete m_checkout;
    m_toasts.clear();
    openCheckout(9.99);
    QTRY_VERIFY(m_toasts.hasTitle(QStringLiteral("Unfinished Sale")));
    QString notice;
    for (const RecordingNotifier::Toast &t : m_toasts.toasts)
      if (t.title == QLatin1String("Unfinished Sale")) notice = t.message;
    QCOMPARE(m_sale->paidNote(), notice);
    for (const QString &label : {sale_words::postButton(), sale_words::recordButton(), sale_words::cashHandedBackButton(),
                                 sale_words::cashTakenButton(), sale_words::cashNotTakenButton()}) {
      const QString quoted = QLatin1Char('"') + label + QLatin1Char('"');
      QVERIFY2(notice.contains(quoted) == buttons.contains(label), qPrintable(label + QStringLiteral(": ") + notice));
      QVERIFY2(intro.contains(quoted) == buttons.contains(label), qPrintable(label + QStringLiteral(": ") + intro));
    }
    // A card's refund button names the card and its amount; the notice names it so, the opening words say what
    // such a button does.
    const QStringList refunds = buttons.filter(QRegularExpression(QStringLiteral("^Refund ")));
    for (const QString &label : refunds)
      QVERIFY2(notice.contains(QLatin1Char('"') + label + QLatin1Char('"')), qPrintable(label + QStringLiteral(": ") + notice));
    QVERIFY(!notice.contains(QStringLiteral("\"Refund the card\"")));
    QCOMPARE(intro.contains(QStringLiteral("\"Refund\" button")), !refunds.isEmpty());
    // "Post the sale" is named only where the list shows it, in the opening words and in the sale's own lines.
    if (!buttons.contains(sale_words::postButton())) QVERIFY(!intro.contains(QStringLiteral("post the sale"), Qt::CaseInsensitive));
  }

  // Leaving a sale that is not finished asks in a dialog: "Stay / Clear the cart / Keep the cart" with a card
  // approved (before its invoice, and after an invoice POST without a clear answer), "No / Yes" for a cash sale
  // whose POST had none. The whole question fits its dialog at 1280 x 720.
  void leaveQuestionFitsItsDialog_data() {
    QTest::addColumn<int>("status"); // the invoice POST's answer; 0: not tendered
    QTest::addColumn<bool>("card");
    QTest::newRow("a card, no invoice yet") << 0 << true;
    QTest::newRow("a card, no clear answer to the invoice") << 503 << true;
    QTest::newRow("cash, no clear answer to the invoice") << 503 << false;
  }
  void leaveQuestionFitsItsDialog() {
    QFETCH(int, status);
    QFETCH(bool, card);
    openCheckout(42.5);
    if (card) confirmCard("Debit", 20.0);
    confirm("Cash", card ? 22.5 : 42.5);
    if (status) {
      m_office.setOverride("INVOICE", "POST", "invoices", status >= 500 ? madeThen503() : reply(Json::object(), 0, 1, status));
      tender();
    }
    const QString question = state().leaveQuestion();
    QVERIFY(!question.isEmpty());
    // Back from the numpad to the tiles, then back from the page.
    QPushButton *back = m_checkout->findChild<QPushButton *>(QStringLiteral("checkoutBack"));
    if (state().activeIndex >= 0) click(back);
    QCOMPARE(state().activeIndex, -1);
    click(back);
    QWidget *dialog = nullptr;
    QTRY_VERIFY((dialog = m_window.findChild<QWidget *>(QStringLiteral("leaveCheckoutDialog"))) && dialog->isVisible());
    auto *text = dialog->findChild<QLabel *>(QStringLiteral("leaveCheckoutText"));
    QVERIFY(text);
    QCOMPARE(text->text(), question);
    QString picture = QStringLiteral("leave-") + QString::fromLatin1(QTest::currentDataTag());
    picture.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    QCOMPARE(dialogFaults(dialog, picture), QStringList());
    QVERIFY(dialog->findChild<QPushButton *>(card ? QStringLiteral("leaveClearCart") : QStringLiteral("leaveYes")));
    // "Stay": the dialog goes once its question's task has its answer.
    QPointer<QWidget> shown(dialog);
    click(dialog->findChild<QPushButton *>(QStringLiteral("leaveNo")));
    QTRY_VERIFY(shown.isNull());
    QVERIFY(m_checkout);
    RecordStore::box("cardApprovals").clear();
  }
};

QTEST_MAIN(TestNoticeTexts)
#include "test_notice_texts.moc"
