// Money goes back to the card that paid it. A sale this checkout made on Debit $40.00, Credit Card $30.00 and the
// rest in cash, refunded through the refund page at the card-terminal peer: each Refund the peer gets names its
// own card's transaction and is at most what that charge took less what went back to it; each card record on
// the return invoice names its own mode and amount, and the back office books it on that mode; the return
// invoices book the money paid back. A second card declined leaves the first booked, names the second to the
// cashier and keeps the refund to be finished, which then refunds only the second. The cash share of a booked
// return goes back before any card is asked; a card share declined for good is handed back in cash from "Finish
// the refund" and recorded on the return; a card on the cashier's word refuses only its own row; a reply naming
// other card rows than sent is shared within each charge's remainder. A payments list without
// "amount", without "refunded_amount" or without both never refuses a refund, and a card is never refunded
// more than the terminal knows it took.
#include "app/components/custom_dropdown.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_payment_state.h"
#include "app/pages/invoice_screen/invoice_refund_screen.h"
#include "app/pages/invoice_screen/refunds/invoice_refund_payment_screen.h"
#include "app/pages/invoice_screen/refunds/invoice_refund_products_screen.h"
#include "core/json.h"
#include "core/money.h"
#include "core/registry.h"
#include "core/sale/tender/tender_math.h"
#include "core/task.h"
#include "support/sale_builders.h"
#include "support/sale_suite.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/ui_actions.h"
#include "support/wait_task.h"
#include "support/waits.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/refund_reference_store.h"
#include "utils/repository/invoice_repository.h"

#include "refund_fixture.h"
#include "refund_pages.h"

#include <QCheckBox>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QtTest>

class TestRefundCards : public QObject, public SaleSuite {
  Q_OBJECT
  QWidget m_window;
  QPointer<InvoiceRefundScreen> m_page;

  // A sale and the charges the card peer took for it.
  struct Sold {
    QString name;
    qint64 grand = 0;
    QList<int> charges; // the peer's charges, one per card, in the order paid
  };

  // Flower, an accessory and a pre-roll pack, sold by this checkout on the given cards, the rest in cash.
  Sold sellOnTheseCards(const QList<std::pair<const char *, qint64>> &cards) {
    const int before = int(m_terminal.charges().size());
    const auto [name, grand] = sellOnCards(Json::array({cartLine("ITM-000001", "Flower 3.5g", 1, 38.99, 0.0),
                                                        cartLine("ITM-000010", "Rolling Tray", 1, 12.5, 0.0),
                                                        cartLine("ITM-000002", "Pre-Roll Pack", 1, 38.99, 0.0)}),
                                           cards);
    Sold sold{name, grand, {}};
    for (int i = before; i < m_terminal.charges().size(); ++i) sold.charges << i;
    return sold;
  }

  QString returnOf(const QString &name, int nth) const {
    int n = 0;
    const Json st = m_office.state();
    for (const Json &inv : st["invoices"])
      if (inv.value("return_against", Json()) == name.toStdString() && n++ == nth) return json::str(inv, "name");
    return QString();
  }
  // What the peer's refunds gave back to charge `charge`, in cents (approved ones).
  qint64 refundedOnCharge(int charge) const {
    qint64 sum = 0;
    for (const FakeTerminal::Refund &r : m_terminal.refunds()) sum += r.approved && r.charge == charge ? r.cents : 0;
    return sum;
  }
  // The payment records posted in this case, by mode: {mode id, amount in cents, stored result}.
  struct Record {
    QString modeId;
    qint64 cents = 0;
    QString result;
  };
  QList<Record> records() const {
    QList<Record> out;
    for (const Json &r : postsTo("/transaction")) {
      const Json &details = json::at(r, "payment_transaction_details");
      out.append({json::str(r, "mode_of_payment_id"), money::toCents(json::at(details, "amount").get<double>()),
                  json::str(details, "transaction_result")});
    }
    return out;
  }

  InvoiceRefundPaymentScreen *payment() { return refund_pages::payment(m_page); }

  // Opens the refund page of `name`; on its lines step, ticks `rows` and goes on to the payment step.
  InvoiceRefundPaymentScreen *openPaymentStep(const QString &name, const QList<int> &rows) {
    m_page = new InvoiceRefundScreen(name, [] {}, &m_window);
    m_window.layout()->addWidget(m_page);
    m_page->show();
    InvoiceRefundProductsScreen *lines = refund_pages::products(m_page);
    if (!lines) return nullptr;
    for (int row : rows) click(lines->findChild<QCheckBox *>(QStringLiteral("refundSelect_%1").arg(row)));
    click(lines->nextButton());
    return payment();
  }
  static int modeIndex(InvoiceRefundPaymentScreen *pay, const char *mode) {
    const QList<DropdownEntry> entries = pay->dropdown()->entries();
    for (int i = 0; i < entries.size(); ++i)
      if (entries[i].label == QLatin1String(mode)) return i;
    return -1;
  }
  // The rows as the cashier adds them, each starting at what its mode can still take back.
  static bool addRows(InvoiceRefundPaymentScreen *pay, const QList<const char *> &modes) {
    for (const char *mode : modes) {
      const int i = modeIndex(pay, mode);
      if (i < 0) return false;
      pay->dropdown()->choose(i);
    }
    return pay->amountFields().size() == modes.size();
  }
  static QList<qint64> rowCents(InvoiceRefundPaymentScreen *pay) {
    QList<qint64> out;
    for (QLineEdit *f : pay->amountFields()) out << sale::centsOfText(f->text()).value_or(-1);
    return out;
  }

  // The return invoice `returnName` as the back office booked it: its grand total is what was paid back, its
  // payments are the rows (mode by mode), and each card record is on the payment of its own mode.
  void checkBooked(const QString &returnName, const QList<std::pair<QString, qint64>> &rows, const QList<Record> &recs) {
    const Json ret = invoiceBooked(returnName);
    qint64 total = 0;
    for (const auto &[mode, cents] : rows) total += cents;
    QCOMPARE(-money::toCents(ret["grand_total"].get<double>()), total);
    qint64 paid = 0;
    for (const Json &p : ret["payments"]) {
      const qint64 c = -money::toCents(p["amount"].get<double>());
      paid += c;
      bool named = false;
      for (const auto &[mode, cents] : rows) named = named || (json::str(p, "mode_of_payment_id") == mode && cents == c);
      QVERIFY2(named, json::dump(p).constData());
    }
    QCOMPARE(paid, total);
    // The payments list of the return: each record on its own mode's payment.
    const Reply<QList<InvoicePayment>> listed = waitOrThrow(InvoiceRepository::payments(nullptr, returnName));
    QVERIFY(listed);
    for (const Record &r : recs) {
      bool onItsMode = false;
      for (const InvoicePayment &p : *listed) onItsMode = onItsMode || (p.modeId == r.modeId && p.transactionResult == r.result);
      QVERIFY2(onItsMode, qPrintable(r.modeId));
    }
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSuite();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(refund_fixture::keepTheTerminalsTables());
    // Each approval names a transaction of its own, as a card terminal's do.
    m_terminal.setDistinctTransactions(true);
    new QVBoxLayout(&m_window);
    m_window.layout()->setContentsMargins(0, 0, 0, 0);
    m_window.resize(1280, 720);
    m_window.show();
  }
  void init() { startCase(); }
  void cleanup() {
    endCase();
    delete m_page;
  }
  void cleanupTestCase() { stopSuite(); }

  // The flower first (Debit gives back what it took, Credit Card the rest of the flower), then the rest (Debit has
  // nothing left: its row starts at 0 and sends nothing; Credit Card what it has left; cash the rest). Together
  // each card gets back what it took and the cash what it paid.
  void twoCardsAndCashRefundedInTwoSteps() {
    const Sold sold = sellOnTheseCards({{"Debit", 4000}, {"Credit Card", 3000}});
    QVERIFY2(!sold.name.isEmpty(), qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(sold.charges.size(), qsizetype(2));
    const int debit = sold.charges[0], credit = sold.charges[1];
    QCOMPARE(m_terminal.charges()[debit].cents, qint64(4000));
    QCOMPARE(m_terminal.charges()[credit].cents, qint64(3000));
    QVERIFY(m_terminal.charges()[debit].referenceNumber != m_terminal.charges()[credit].referenceNumber);
    const qint64 cashPaid = sold.grand - 7000;
    QVERIFY(cashPaid > 0);

    struct Step {
      QList<int> rows;
      QList<const char *> modes;
    };
    const QList<Step> steps{{{0}, {"Debit", "Credit Card"}}, {{1, 2}, {"Debit", "Credit Card", "Cash"}}};
    qint64 debitBack = 0, creditBack = 0, cashBack = 0;
    for (int s = 0; s < steps.size(); ++s) {
      m_office.clearJournal();
      m_terminal.clearJournal();
      m_nav.clear();
      InvoiceRefundPaymentScreen *pay = openPaymentStep(sold.name, steps[s].rows);
      QVERIFY(pay);
      const qint64 total = pay->state()->totalCents();
      QVERIFY(addRows(pay, steps[s].modes));
      // Each row starts within what its mode has left: Debit, then Credit Card, then cash.
      const qint64 d = std::min(total, 4000 - debitBack);
      const qint64 c = std::min(total - d, 3000 - creditBack);
      const qint64 cash = total - d - c;
      QList<qint64> want{d, c};
      if (steps[s].modes.size() == 3) want << cash;
      else QCOMPARE(cash, qint64(0));
      QCOMPARE(rowCents(pay), want);
      if (s == 1) {
        // Nothing is left of the Debit charge: a cent more is refused with words, and nothing is sent.
        QCOMPARE(d, qint64(0));
        QLineEdit *field = pay->amountFields().value(0);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("0.01"));
        click(pay->refundButton());
        QTRY_VERIFY(pay->refusalText()->text().contains(QStringLiteral("at most $0.00 can go back to it.")));
        QVERIFY2(pay->refusalText()->text().startsWith(QStringLiteral("Debit ")), qPrintable(pay->refusalText()->text()));
        QCOMPARE(postsTo("/refund").size(), size_t(0));
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("0"));
        QCOMPARE(rowCents(pay), want);
      }
      const QString reference = pay->state()->clientReference;
      click(pay->refundButton());
      const std::optional<SaleResultArgs> args = waitForSaleResult(m_nav, 30000);
      QVERIFY2(args, qPrintable(m_toasts.messages().join(" | ")));
      QCOMPARE(args->paidBackCents, std::optional<qint64>(total));

      // At the peer: one Refund per card that gives something back, each against its own card's transaction,
      // approved, and within what that charge took less what went back to it before.
      const QList<FakeTerminal::Refund> refunds = m_terminal.refunds();
      QCOMPARE(refunds.size(), qsizetype((d > 0) + (c > 0)));
      for (const FakeTerminal::Refund &r : refunds) {
        QVERIFY(r.approved);
        QVERIFY2(r.charge == debit || r.charge == credit, json::dump(r.referenceNumber).constData());
        QCOMPARE(r.cents, r.charge == debit ? d : c);
      }
      QVERIFY(refundedOnCharge(debit) == d && refundedOnCharge(credit) == c);
      // The cash record first (the cash is handed back before any card), then one card record per card refund,
      // each naming its own mode and amount; nothing for a $0 row.
      const QList<Record> recs = records();
      QList<std::pair<QString, qint64>> recorded;
      for (const Record &r : recs) recorded.append({r.modeId, r.cents});
      QList<std::pair<QString, qint64>> wantRecorded;
      if (cash > 0) wantRecorded.append({QStringLiteral("MOP-CASH"), cash});
      if (d > 0) wantRecorded.append({QStringLiteral("MOP-DEBIT"), d});
      if (c > 0) wantRecorded.append({QStringLiteral("MOP-CREDIT"), c});
      QCOMPARE(recorded, wantRecorded);
      // The journal of card requests: one row per card refund request, each settled.
      const QList<CardRequest> journal = cardRefundRequests(reference);
      QCOMPARE(journal.size(), qsizetype((d > 0) + (c > 0)));
      for (const CardRequest &r : journal) QCOMPARE(r.state, CardRequest::kSettled);
      // The return invoice the back office booked: the money paid back, each record on its own mode.
      QList<std::pair<QString, qint64>> rows{{QStringLiteral("MOP-DEBIT"), d}, {QStringLiteral("MOP-CREDIT"), c}};
      if (steps[s].modes.size() == 3) rows.append({QStringLiteral("MOP-CASH"), cash});
      checkBooked(returnOf(sold.name, s), rows, recs);
      debitBack += d;
      creditBack += c;
      cashBack += cash;
      delete m_page;
    }
    QCOMPARE(debitBack, qint64(4000));
    QCOMPARE(creditBack, qint64(3000));
    QCOMPARE(cashBack, cashPaid);
    // The back office keeps what went back to each payment of the sale: each what it paid.
    const Json sale = invoiceBooked(sold.name);
    for (const Json &p : sale["payments"])
      QCOMPARE(money::toCents(p.value("refunded_amount", Json(0.0)).get<double>()), money::toCents(p["amount"].get<double>()));
  }

  // The whole sale at once, the peer declining the Credit Card's refund: the cash is recorded and handed back
  // first, the Debit refund goes back and is recorded, the Credit Card is named to the cashier as booked on the
  // return and still owed, and the refund is kept. "Finish the refund" (the page opens on its rows, named)
  // refunds only the Credit Card.
  void secondCardDeclinedThenFinished() {
    const Sold sold = sellOnTheseCards({{"Debit", 4000}, {"Credit Card", 3000}});
    QVERIFY2(!sold.name.isEmpty(), qPrintable(m_toasts.messages().join(" | ")));
    const int debit = sold.charges[0], credit = sold.charges[1];
    m_terminal.setRefusedReferences({m_terminal.charges()[credit].referenceNumber.get<qint64>()});
    m_office.clearJournal();
    m_terminal.clearJournal();
    InvoiceRefundPaymentScreen *pay = openPaymentStep(sold.name, {0, 1, 2});
    QVERIFY(pay);
    QCOMPARE(pay->state()->totalCents(), sold.grand);
    QVERIFY(addRows(pay, {"Debit", "Credit Card", "Cash"}));
    QCOMPARE(rowCents(pay), (QList<qint64>{4000, 3000, sold.grand - 7000}));
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(!pay->state()->isProcessing && !pay->refusalText()->text().isEmpty(), 30000);
    const QString declined = pay->refusalText()->text();
    QCOMPARE(declined, QStringLiteral("Payment Declined! Debit $40.00 went back to its card. The cash $%1 was handed back. "
                                      "Credit Card $30.00 did not go back: the back office has booked it on the return, so "
                                      "it is still owed to the customer. Choose how it goes back (its card again, or cash) "
                                      "and tap \"Finish the refund\".")
                           .arg(money::centsText(sold.grand - 7000)));
    QVERIFY(!m_toasts.has("Transaction success!", "Transaction Success!", "success"));
    QVERIFY(m_toasts.has("Payment Declined!", "Transaction Failed!", "error"));
    QVERIFY(pay->noticeText()->isVisible());
    QVERIFY2(pay->noticeText()->text().contains(QStringLiteral("Credit Card $30.00: declined by its card; still owed to the customer.")),
             qPrintable(pay->noticeText()->text()));
    QCOMPARE(pay->owedWays().size(), qsizetype(1));
    QVERIFY(!m_nav.calls.contains("push /sale_result"));
    QCOMPARE(pay->refundButton()->text(), QStringLiteral("Finish the refund"));
    settle();
    saveScreenshot(&m_window, QStringLiteral("refund_second_card_declined"));
    QCOMPARE(screen_checks::clippedTexts(m_page), QStringList());
    // At the peer: the Debit refund approved against the Debit charge, the Credit Card's declined against its own.
    QList<FakeTerminal::Refund> refunds = m_terminal.refunds();
    QCOMPARE(refunds.size(), qsizetype(2));
    QVERIFY(refunds[0].approved && refunds[0].charge == debit && refunds[0].cents == 4000);
    QVERIFY(!refunds[1].approved && refunds[1].charge == credit && refunds[1].cents == 3000);
    // Booked: the refund once, the cash record and the Debit card's record.
    QCOMPARE(refundsOf(sold.name), 1);
    QList<Record> recs = records();
    QCOMPARE(recs.size(), qsizetype(2));
    QCOMPARE(recs[0].modeId, QStringLiteral("MOP-CASH"));
    QCOMPARE(recs[0].cents, sold.grand - 7000);
    QCOMPARE(recs[1].modeId, QStringLiteral("MOP-DEBIT"));
    QCOMPARE(recs[1].cents, qint64(4000));
    const Record cashRecord = recs[0];
    // Kept to be finished: the Debit card recorded, the Credit Card's request declined and free to go again.
    const std::optional<KeptRefund> keptRefund = RefundReferenceStore::kept(sold.name);
    QVERIFY(keptRefund && keptRefund->hasRequest());
    QCOMPARE(keptRefund->cardRefunds.size(), qsizetype(2));
    QCOMPARE(keptRefund->cardRefunds[0].card, KeptRefund::Card::Recorded);
    QCOMPARE(keptRefund->cardRefunds[1].card, KeptRefund::Card::None);
    const QList<CardRequest> firstTry = cardRefundRequests(keptRefund->clientReference);
    QCOMPARE(firstTry.size(), qsizetype(2));
    QCOMPARE(firstTry[0].state, CardRequest::kSettled);
    QCOMPARE(firstTry[1].state, CardRequest::kDeclined);
    delete m_page;

    // Later, the card takes refunds again: the invoice's refund opens on "Finish the refund", its rows named. The
    // back office's answer is held while the page is looked at, then let go.
    m_terminal.setRefusedReferences({});
    m_office.clearJournal();
    m_terminal.clearJournal();
    m_toasts.clear();
    RouteOverride held;
    held.hold = true;
    held.times = 1;
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund", held);
    m_page = new InvoiceRefundScreen(sold.name, [] {}, &m_window);
    m_window.layout()->addWidget(m_page);
    m_page->show();
    pay = payment();
    QVERIFY(pay);
    QVERIFY(pay->state()->finishing());
    QTRY_COMPARE(m_office.heldReplies(), 1);
    QStringList names, numbers;
    for (int i = 0; i < pay->amountFields().size(); ++i) {
      names << pay->findChild<QLabel *>(QStringLiteral("refundRowName_%1").arg(i))->text();
      numbers << pay->findChild<QLabel *>(QStringLiteral("refundRowNumber_%1").arg(i))->text();
    }
    QCOMPARE(names, (QStringList{"Debit", "Credit Card", "Cash"}));
    QCOMPARE(numbers, (QStringList{"1", "2", "3"}));
    QVERIFY2(pay->noticeText()->text().startsWith(QStringLiteral("This refund is not finished: Credit Card $30.00 is still "
                                                                 "owed to the customer (on its card again, or in cash).")),
             qPrintable(pay->noticeText()->text()));
    QVERIFY2(pay->noticeText()->text().contains(QStringLiteral("Debit $40.00: went back.")), qPrintable(pay->noticeText()->text()));
    settle();
    saveScreenshot(&m_window, QStringLiteral("refund_finish_rows_named"));
    QCOMPARE(screen_checks::clippedTexts(m_page), QStringList());
    QCOMPARE(m_office.releaseHeld(), 1);
    const std::optional<SaleResultArgs> args = waitForSaleResult(m_nav, 30000);
    QVERIFY2(args, qPrintable(m_toasts.messages().join(" | ")));
    // Only the Credit Card's refund went to the peer, against its own charge; then its record (the cash went
    // before).
    refunds = m_terminal.refunds();
    QCOMPARE(refunds.size(), qsizetype(1));
    QVERIFY(refunds[0].approved && refunds[0].charge == credit && refunds[0].cents == 3000);
    QCOMPARE(refundedOnCharge(debit), qint64(0));
    recs = records();
    QCOMPARE(recs.size(), qsizetype(1));
    QCOMPARE(recs[0].modeId, QStringLiteral("MOP-CREDIT"));
    QCOMPARE(recs[0].cents, qint64(3000));
    QCOMPARE(refundsOf(sold.name), 1);
    QVERIFY(!RefundReferenceStore::kept(sold.name));
    QCOMPARE(cardRefundRequests(keptRefund->clientReference).size(), qsizetype(3));
    // The return invoice books the whole sale; each card's record on its own mode's payment.
    Record debitRecord{QStringLiteral("MOP-DEBIT"), 4000, QString()};
    const Json officeState = m_office.state();
    for (const Json &t : officeState["paymentTransactions"])
      if (json::str(t, "invoice") == returnOf(sold.name, 0) && json::str(t, "mode_of_payment_id") == QLatin1String("MOP-DEBIT"))
        debitRecord.result = json::str(t["payment_transaction_details"], "transaction_result");
    checkBooked(returnOf(sold.name, 0),
                {{QStringLiteral("MOP-DEBIT"), 4000}, {QStringLiteral("MOP-CREDIT"), 3000}, {QStringLiteral("MOP-CASH"), sold.grand - 7000}},
                recs + QList<Record>{debitRecord, cashRecord});
  }

  // Debit $30.00 + Credit Card $25.00 + cash, refunded whole, the Credit Card's refund declined for good: the
  // return is booked at once; the cash share is recorded and handed back before any card is asked; the Debit
  // goes back on its charge; the Credit Card's share is named as booked and still owed, with a way on. A later
  // visit ("Finish the refund") asks the card again (declined again), the cashier chooses cash for it, and its
  // cash record goes against the return invoice: the return and the records together say what moved, mode by mode.
  void creditDeclinedForGoodHandedBackInCash() {
    const Sold sold = sellOnTheseCards({{"Debit", 3000}, {"Credit Card", 2500}});
    QVERIFY2(!sold.name.isEmpty(), qPrintable(m_toasts.messages().join(" | ")));
    const int debit = sold.charges[0], credit = sold.charges[1];
    const qint64 cash = sold.grand - 5500;
    m_terminal.setRefusedReferences({m_terminal.charges()[credit].referenceNumber.get<qint64>()});
    m_office.clearJournal();
    m_terminal.clearJournal();
    InvoiceRefundPaymentScreen *pay = openPaymentStep(sold.name, {0, 1, 2});
    QVERIFY(pay);
    QVERIFY(addRows(pay, {"Debit", "Credit Card", "Cash"}));
    QCOMPARE(rowCents(pay), (QList<qint64>{3000, 2500, cash}));
    // When the first card request reaches the peer, the cash is already recorded and the page says it went back.
    bool cashFirst = false;
    QString noticeAtFirstCard;
    QPointer<InvoiceRefundPaymentScreen> watched(pay);
    const QMetaObject::Connection seen = connect(&m_terminal, &FakeTerminal::requestReceived, this, [&](int) {
      if (!noticeAtFirstCard.isEmpty() || !watched) return;
      noticeAtFirstCard = watched->noticeText()->text();
      for (const Record &r : records()) cashFirst = cashFirst || (r.modeId == QLatin1String("MOP-CASH") && r.cents == cash);
    });
    const auto unhook = qScopeGuard([seen] { QObject::disconnect(seen); });
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(!pay->state()->isProcessing && !pay->refusalText()->text().isEmpty(), 30000);
    QVERIFY(cashFirst);
    const QString cashWords = QStringLiteral("Cash $%1: handed back in cash.").arg(money::centsText(cash));
    QVERIFY2(noticeAtFirstCard.contains(cashWords), qPrintable(noticeAtFirstCard));
    QVERIFY(m_toasts.has("Cash refund was processed successfully!", "Cash Refund Processed", "success"));
    QVERIFY(m_toasts.has("Payment Declined!", "Transaction Failed!", "error"));
    QVERIFY(!m_toasts.has("Transaction success!", "Transaction Success!", "success"));
    // The words: what the back office booked on which mode, what went back how, what is owed and the way on.
    const QString notice = pay->noticeText()->text();
    for (const QString &line : {QStringLiteral("The back office booked this return: Debit $30.00, Credit Card $25.00, Cash $%1.")
                                    .arg(money::centsText(cash)),
                                cashWords, QStringLiteral("Debit $30.00: went back to its card."),
                                QStringLiteral("Credit Card $25.00: declined by its card; still owed to the customer.")})
      QVERIFY2(notice.contains(line), qPrintable(notice));
    QVERIFY(!notice.contains(QStringLiteral("nothing is booked")));
    QVERIFY(!pay->refusalText()->text().contains(QStringLiteral("nothing is booked")));
    QCOMPARE(pay->refundButton()->text(), QStringLiteral("Finish the refund"));
    QCOMPARE(pay->owedWays().size(), qsizetype(1));
    settle();
    saveScreenshot(&m_window, QStringLiteral("refund_credit_declined_owed"));
    QCOMPARE(screen_checks::clippedTexts(m_page), QStringList());
    QCOMPARE(screen_checks::lowContrastTexts(m_page), QStringList());
    QList<Record> recs = records();
    QCOMPARE(recs.size(), qsizetype(2));
    QVERIFY(recs[0].modeId == QLatin1String("MOP-CASH") && recs[0].cents == cash);
    QVERIFY(recs[1].modeId == QLatin1String("MOP-DEBIT") && recs[1].cents == 3000);
    // At the peer: the Debit went back on its own charge, the Credit Card was declined on its own.
    QCOMPARE(refundedOnCharge(debit), qint64(3000));
    QCOMPARE(refundedOnCharge(credit), qint64(0));
    delete m_page;

    // A later visit: "Finish the refund" asks the Credit Card again (declined again); then the cashier chooses
    // cash for it and finishes.
    m_office.clearJournal();
    m_terminal.clearJournal();
    m_toasts.clear();
    m_nav.clear();
    m_page = new InvoiceRefundScreen(sold.name, [] {}, &m_window);
    m_window.layout()->addWidget(m_page);
    m_page->show();
    pay = payment();
    QVERIFY(pay);
    QVERIFY(pay->state()->finishing());
    QTRY_VERIFY_WITH_TIMEOUT(!pay->state()->isProcessing && pay->owedWays().size() == 1, 30000);
    QCOMPARE(m_terminal.refunds().size(), qsizetype(1));
    QVERIFY(!m_terminal.refunds()[0].approved && m_terminal.refunds()[0].charge == credit);
    CustomDropdown *way = pay->owedWays().value(0);
    const QList<DropdownEntry> ways = way->entries();
    QCOMPARE(ways.size(), qsizetype(2));
    QCOMPARE(ways[0].label, QStringLiteral("On its card (Credit Card)"));
    QCOMPARE(ways[1].label, QStringLiteral("In cash"));
    way->choose(1);
    QTRY_VERIFY(pay->noticeText()->text().contains(QStringLiteral("Credit Card $25.00: to hand back in Cash.")));
    // Chosen and kept on disk: a restart would hand it back the same way.
    const std::optional<KeptRefund> kept = RefundReferenceStore::kept(sold.name);
    QVERIFY(kept && kept->cardRefunds.size() == 2 && kept->cardRefunds[1].otherModeId == QLatin1String("MOP-CASH"));
    settle();
    saveScreenshot(&m_window, QStringLiteral("refund_credit_to_cash_chosen"));
    QCOMPARE(screen_checks::clippedTexts(m_page), QStringList());
    // The record of the share handed back reaches the back office but its reply is lost: nothing is handed back
    // yet, and the share stays owed with its record kept.
    // (Qt's client sends again a request whose connection closed unanswered: every try of this tap is lost.)
    RouteOverride lost;
    lost.dropAfterRoute = true;
    lost.times = 3;
    m_office.setOverride("INVOICE", "POST", "invoices/*/transaction", lost);
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(!pay->state()->isProcessing && !pay->refusalText()->text().isEmpty(), 30000);
    QVERIFY(!m_toasts.has("Credit Card $25.00 was handed back in Cash.", "Refund Handed Back", "success"));
    const std::optional<KeptRefund> sentOnce = RefundReferenceStore::kept(sold.name);
    QVERIFY(sentOnce && !sentOnce->cardRefunds[1].otherRecord.isNull() && !sentOnce->cardRefunds[1].otherRecorded);
    m_office.clearOverrides();
    // Tapped again: the same record goes again, and the back office holds it once.
    click(pay->refundButton());
    const std::optional<SaleResultArgs> args = waitForSaleResult(m_nav, 30000);
    QVERIFY2(args, qPrintable(m_toasts.messages().join(" | ")));
    QVERIFY(m_toasts.has("Credit Card $25.00 was handed back in Cash.", "Refund Handed Back", "success"));
    // Every try carried the same record, its time included.
    const Json handedBack = postsTo("/transaction");
    QVERIFY(handedBack.size() >= 2);
    for (const Json &body : handedBack) QCOMPARE(body, handedBack[0]);
    QCOMPARE(args->paidBackCents, std::optional<qint64>(sold.grand));
    // No new card request: the share went back in cash.
    QCOMPARE(m_terminal.refunds().size(), qsizetype(1));
    QCOMPARE(refundedOnCharge(credit), qint64(0));
    QCOMPARE(refundedOnCharge(debit), qint64(0));
    QVERIFY(!RefundReferenceStore::kept(sold.name));
    // The back office: one return of the whole sale, booked Debit, Credit Card and cash; the records say the
    // Debit went back on its card and the cash and the Credit Card's share in cash (naming the card's mode).
    QCOMPARE(refundsOf(sold.name), 1);
    const QString ret = returnOf(sold.name, 0);
    const Json booked = invoiceBooked(ret);
    QCOMPARE(-money::toCents(booked["grand_total"].get<double>()), sold.grand);
    QMap<QString, qint64> bookedByMode;
    for (const Json &p : booked["payments"]) bookedByMode[json::str(p, "mode_of_payment_id")] -= money::toCents(p["amount"].get<double>());
    QCOMPARE(bookedByMode, (QMap<QString, qint64>{{"MOP-DEBIT", 3000}, {"MOP-CREDIT", 2500}, {"MOP-CASH", cash}}));
    QMap<QString, qint64> recordedByMode;
    qint64 handedBackForCredit = 0;
    const Json officeState = m_office.state();
    for (const Json &t : officeState["paymentTransactions"]) {
      if (json::str(t, "invoice") != ret) continue;
      const Json &details = t["payment_transaction_details"];
      const qint64 cents = money::toCents(details["amount"].get<double>());
      recordedByMode[json::str(t, "mode_of_payment_id")] += cents;
      if (json::str(details, "handed_back_for") == QLatin1String("MOP-CREDIT")) {
        QCOMPARE(json::str(t, "mode_of_payment_id"), QStringLiteral("MOP-CASH"));
        QCOMPARE(json::str(details, "method"), QStringLiteral("Cash"));
        handedBackForCredit += cents;
      }
    }
    QCOMPARE(recordedByMode, (QMap<QString, qint64>{{"MOP-DEBIT", 3000}, {"MOP-CASH", cash + 2500}}));
    QCOMPARE(handedBackForCredit, qint64(2500));
  }

  // A sale paid Debit on the terminal and Credit Card on the cashier's word ("It went through", no terminal
  // result): the Credit Card's row is refused with words naming it, and the Debit refunds on its own charge.
  void cardOnCashierWordBlocksOnlyItself() {
    loadCart(Json{{"items", Json::array({cartLine("ITM-000001", "Flower 3.5g", 1, 38.99, 0.0),
                                         cartLine("ITM-000002", "Pre-Roll Pack", 1, 38.99, 0.0)})},
                  {"taxes", Json::array()}});
    const qint64 grand = money::toCents(m_sale->activeCartData.value().data->grand_total.value_or(0));
    const int before = int(m_terminal.charges().size());
    QString name;
    {
      CheckoutState checkout(true);
      QCoro::waitFor(checkout.open());
      const int debitLine = sale_builders::paymentIndex(checkout, "Debit");
      const int creditLine = sale_builders::paymentIndex(checkout, "Credit Card");
      const int cashLine = sale_builders::paymentIndex(checkout, "Cash");
      QVERIFY(debitLine >= 0 && creditLine >= 0 && cashLine >= 0);
      checkout.select(debitLine);
      QCoro::waitFor(checkout.confirm(30.0));
      QTRY_VERIFY_WITH_TIMEOUT(checkout.isLocked(debitLine), 10000);
      // The terminal closes without an answer: the cashier says the Credit Card went through.
      m_terminal.script({FakeTerminal::Behaviour::Close});
      checkout.select(creditLine);
      QCoro::waitFor(checkout.confirm(25.0));
      QTRY_VERIFY_WITH_TIMEOUT(checkout.awaitingTerminalAnswer, 30000);
      checkout.answerTerminalQuestion(true);
      QTRY_VERIFY_WITH_TIMEOUT(checkout.isLocked(creditLine), 10000);
      checkout.select(cashLine);
      checkout.setAllowTender(true);
      QCoro::waitFor(checkout.confirm(money::fromCents(grand - 5500)));
      const std::optional<SaleResultArgs> sale = waitForSaleResult(m_nav, 10000);
      QVERIFY2(sale && sale->isSuccess, qPrintable(m_toasts.messages().join(" | ")));
      name = sale->invoice.name.value_or(QString());
      m_nav.clear();
    }
    QVERIFY(!name.isEmpty());
    QCOMPARE(int(m_terminal.charges().size()), before + 1);
    const int debit = before;

    m_office.clearJournal();
    m_terminal.clearJournal();
    m_toasts.clear();
    auto *refund = Get::find<RefundController>();
    QVERIFY(waitOrThrow(refund->loadInvoiceDetails(nullptr, name)));
    refund->updateRefundDetails(refund->refundItemAt(0)->key, refund->refundItemAt(0)->maxQty, true);
    RefundPaymentState state(name);
    waitOrThrow(state.initModeOfPayments());
    QVERIFY(state.cardResultMissing());
    QVERIFY(state.cardModeWithoutCharge(QStringLiteral("MOP-CREDIT")));
    QVERIFY(!state.cardModeWithoutCharge(QStringLiteral("MOP-DEBIT")));
    QVERIFY2(state.notice().startsWith(QStringLiteral("The Credit Card payment of this invoice was recorded on the cashier's word")),
             qPrintable(state.notice()));
    QVERIFY2(state.notice().contains(QStringLiteral("The other cards refund on their own charges.")), qPrintable(state.notice()));
    // The Credit Card's own row is refused, naming it as the only one that must go another way.
    state.chooseMode(QStringLiteral("MOP-CREDIT"));
    QVERIFY(m_toasts.has(qPrintable(state.cardRefundRefusal(QStringLiteral("MOP-CREDIT"))), "Card Refund Not Possible"));
    QVERIFY(state.cardRefundRefusal(QStringLiteral("MOP-CREDIT")).endsWith(QStringLiteral("The other cards refund on their own charges.")));
    QVERIFY(state.selectedMethods.isEmpty());
    // Debit $20.00, the rest in cash: sent, and the Debit refunds on its own charge.
    state.chooseMode(QStringLiteral("MOP-DEBIT"));
    state.chooseMode(QStringLiteral("MOP-CASH"));
    QCOMPARE(state.selectedMethods.size(), qsizetype(2));
    state.updateOtherAmounts(0, QStringLiteral("20"));
    const qint64 total = state.totalCents();
    m_nav.clear();
    startTask(state.handleRefund(), "refund tap");
    const std::optional<SaleResultArgs> args = waitForSaleResult(m_nav, 30000);
    QVERIFY2(args, qPrintable(m_toasts.messages().join(" | ") + " / " + state.refusal()));
    QCOMPARE(args->paidBackCents, std::optional<qint64>(total));
    const QList<FakeTerminal::Refund> refunds = m_terminal.refunds();
    QCOMPARE(refunds.size(), qsizetype(1));
    QVERIFY(refunds[0].approved && refunds[0].charge == debit && refunds[0].cents == 2000);
    QCOMPARE(refundsOf(name), 1);
  }

  // A back office that answers other card rows than those sent, on an invoice paid by two Debit charges ($10.00
  // and $18.45, each with its terminal result) the first of which a refund gave back whole: the card money the
  // reply names is shared over the charges within what each has left, so the spent charge is asked nothing and
  // no charge more than its remainder.
  void otherCardRowsAnsweredKeepEachRemainder() {
    const QString name = refund_fixture::makeInvoice({{"MOP-DEBIT", "Debit", 10.0, true, 111111},
                                                      {"MOP-DEBIT", "Debit", 18.45, true, 222222}});
    QVERIFY(!name.isEmpty());
    auto *refund = Get::find<RefundController>();
    const auto refundOf = [&](const char *itemCode) {
      [&] { QVERIFY(waitOrThrow(refund->loadInvoiceDetails(nullptr, name))); }();
      const QString key = refund_fixture::keyOf(*refund, QString::fromLatin1(itemCode));
      refund->updateRefundDetails(key, 1, true);
      auto state = std::make_unique<RefundPaymentState>(name);
      waitOrThrow(state->initModeOfPayments());
      state->chooseMode(QStringLiteral("MOP-DEBIT"));
      return state;
    };
    // What the peer's approved refunds gave back on the transaction `reference`.
    const auto backOn = [this](qint64 reference) {
      qint64 sum = 0;
      for (const FakeTerminal::Refund &r : m_terminal.refunds())
        if (r.approved && r.referenceNumber == Json(reference)) sum += r.cents;
      return sum;
    };
    m_terminal.clearJournal();
    // One unit of A ($11.38) on Debit: the first charge gives back all it took, the second the rest.
    std::unique_ptr<RefundPaymentState> one = refundOf("ITM-A");
    QCOMPARE(one->totalCents(), qint64(1138));
    m_nav.clear();
    startTask(one->handleRefund(), "first refund");
    QVERIFY2(waitForSaleResult(m_nav, 30000), qPrintable(m_toasts.messages().join(" | ") + " / " + one->refusal()));
    QCOMPARE(backOn(111111), qint64(1000));
    QCOMPARE(backOn(222222), qint64(138));

    // B ($5.69) on Debit, sent as the second charge's; the back office answers $5.00 on Debit and $0.69 in cash.
    std::unique_ptr<RefundPaymentState> two = refundOf("ITM-B");
    const qint64 total = two->totalCents();
    QCOMPARE(total, qint64(569));
    m_office.setSettings(Json{{"refundPaymentResults",
                               Json::array({Json{{"modeOfPaymentId", "MOP-DEBIT"}, {"amount", 5.0}, {"status", "success"}},
                                            Json{{"modeOfPaymentId", "MOP-CASH"}, {"amount", 0.69}, {"status", "success"}}})}});
    const auto plain = qScopeGuard([this] { m_office.setSettings(Json{{"refundPaymentResults", nullptr}}); });
    m_nav.clear();
    m_terminal.clearJournal();
    m_office.clearJournal();
    startTask(two->handleRefund(), "second refund");
    QVERIFY2(waitForSaleResult(m_nav, 30000), qPrintable(m_toasts.messages().join(" | ") + " / " + two->refusal()));
    // One Refund at the peer, on the charge with money left, for what the reply named: the spent charge is asked
    // nothing.
    const QList<FakeTerminal::Refund> refunds = m_terminal.refunds();
    QCOMPARE(refunds.size(), qsizetype(1));
    QVERIFY(refunds[0].approved);
    QCOMPARE(refunds[0].referenceNumber, Json(222222));
    QCOMPARE(refunds[0].cents, qint64(500));
    // The card's record and the cash record, as the reply said.
    const QList<Record> recs = records();
    QCOMPARE(recs.size(), qsizetype(2));
    QVERIFY(recs[0].modeId == QLatin1String("MOP-CASH") && recs[0].cents == 69);
    QVERIFY(recs[1].modeId == QLatin1String("MOP-DEBIT") && recs[1].cents == 500);
  }

  // The payments list without "amount", without "refunded_amount" or without both (and the invoice's own payments
  // without them too): a sale paid on Debit alone refunds line by line; a sale paid $20.00 on Debit and the rest
  // in cash gives the card back what it took, then nothing more (the terminal's own knowledge: what the charge
  // took, what this terminal's refunds gave back), refused with words, the rest in cash.
  void paymentsWithoutTheirAmounts_data() {
    QTest::addColumn<QStringList>("without");
    QTest::addColumn<bool>("detailsToo");
    QTest::newRow("no amount") << QStringList{"amount"} << false;
    QTest::newRow("no refunded amount") << QStringList{"refunded_amount"} << false;
    QTest::newRow("neither") << QStringList{"amount", "refunded_amount"} << false;
    QTest::newRow("neither, nor in the invoice's details") << QStringList{"amount", "refunded_amount"} << true;
  }
  void paymentsWithoutTheirAmounts() {
    QFETCH(QStringList, without);
    QFETCH(bool, detailsToo);
    Json keys = Json::array();
    for (const QString &k : without) keys.push_back(k.toStdString());
    const Json settings{{"paymentsListWithout", keys}, {"invoicePaymentsWithout", detailsToo ? keys : Json()}};
    auto *refund = Get::find<RefundController>();
    // One refund of `rows` ({line, mode to add}), through the payment step's rules; the step.
    const auto refundRows = [&](const QString &name, const QList<int> &lines, const QList<const char *> &modes) {
      [&] { QVERIFY(waitOrThrow(refund->loadInvoiceDetails(nullptr, name))); }();
      for (int line : lines) refund->updateRefundDetails(refund->refundItemAt(line)->key, refund->refundItemAt(line)->maxQty, true);
      auto state = std::make_unique<RefundPaymentState>(name);
      waitOrThrow(state->initModeOfPayments());
      for (const char *mode : modes) state->chooseMode(QString::fromLatin1(mode));
      return state;
    };
    const auto tap = [this](RefundPaymentState &state) {
      m_nav.clear();
      startTask(state.handleRefund(), "refund tap");
      QTRY_VERIFY_WITH_TIMEOUT(!state.isProcessing, 15000);
    };

    // Debit alone: each line refunds on the card.
    const auto [oneName, oneGrand] = sell(Json::array({cartLine("ITM-000001", "Flower 3.5g", 1, 38.99, 0.0),
                                                       cartLine("ITM-000010", "Rolling Tray", 1, 12.5, 0.0)}),
                                          -1);
    QVERIFY(!oneName.isEmpty());
    const int oneCharge = int(m_terminal.charges().size()) - 1;
    QCOMPARE(m_terminal.charges()[oneCharge].cents, oneGrand);
    m_office.setSettings(settings);
    for (int line : {0, 1}) {
      std::unique_ptr<RefundPaymentState> state = refundRows(oneName, {line}, {"MOP-DEBIT"});
      tap(*state);
      QVERIFY2(waitForSaleResult(m_nav, 15000), qPrintable(m_toasts.messages().join(" | ")));
    }
    QCOMPARE(refundedOnCharge(oneCharge), oneGrand);
    QCOMPARE(refundsOf(oneName), 2);
    m_nav.clear();

    // $20.00 on Debit, the rest in cash.
    m_office.setSettings(Json{{"paymentsListWithout", nullptr}, {"invoicePaymentsWithout", nullptr}});
    const auto [splitName, splitGrand] = sell(Json::array({cartLine("ITM-000001", "Flower 3.5g", 1, 38.99, 0.0),
                                                           cartLine("ITM-000002", "Pre-Roll Pack", 1, 38.99, 0.0)}),
                                              2000);
    QVERIFY(!splitName.isEmpty());
    const int splitCharge = int(m_terminal.charges().size()) - 1;
    QCOMPARE(m_terminal.charges()[splitCharge].cents, qint64(2000));
    m_office.setSettings(settings);
    // The flower: the card gives back what it took, the cash the rest.
    std::unique_ptr<RefundPaymentState> first = refundRows(splitName, {0}, {"MOP-DEBIT", "MOP-CASH"});
    const qint64 firstTotal = first->totalCents();
    QVERIFY(firstTotal > 2000);
    QCOMPARE(first->selectedMethods.value(0).amount, QStringLiteral("20.0"));
    tap(*first);
    QVERIFY2(waitForSaleResult(m_nav, 15000), qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(refundedOnCharge(splitCharge), qint64(2000));
    // A restart: what this terminal paid back is still known to it.
    const QString db = RecordStore::path();
    RecordStore::close();
    RecordStore::open(db);
    // The pre-roll pack: nothing is left of the card. Its row starts at 0; the whole refund typed into it is
    // refused with words, and nothing is sent.
    m_office.clearJournal();
    std::unique_ptr<RefundPaymentState> second = refundRows(splitName, {1}, {"MOP-DEBIT", "MOP-CASH"});
    QCOMPARE(second->selectedMethods.value(0).amount, QStringLiteral("0"));
    second->updateOtherAmounts(0, money::centsText(second->totalCents()));
    tap(*second);
    QVERIFY2(second->refusal().endsWith(QStringLiteral("at most $0.00 can go back to it.")), qPrintable(second->refusal()));
    QCOMPARE(postsTo("/refund").size(), size_t(0));
    second->updateOtherAmounts(0, QStringLiteral("0"));
    tap(*second);
    QVERIFY2(waitForSaleResult(m_nav, 15000), qPrintable(m_toasts.messages().join(" | ")));
    // At the peer: the card got back exactly what it took, never more.
    QCOMPARE(refundedOnCharge(splitCharge), qint64(2000));
    for (const FakeTerminal::Refund &r : m_terminal.refunds()) QVERIFY(r.charge >= 0);
    QCOMPARE(refundsOf(splitName), 2);
  }
};

QTEST_MAIN(TestRefundCards)
#include "test_refund_cards.moc"
