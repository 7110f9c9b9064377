// A sale in flight and its one record on disk, without a screen: the record's steps as they reach the SQLite
// file (each written before the request it announces, a failed write changing nothing), its rules, the cart it
// binds, what waits for the cashier; then a table over the orders in which a cashier keeps, clears or stays, changes
// the lines, checks out, posts or refunds on the Invoice page and restarts, against the local back office over
// HTTPS and the card terminal peer on TCP: one charge per cart, a paid line always said to be paid, the next
// customer's cart never held or touched, and the banner counting what the list shows.
#include "app/components/elided_label.h"
#include "app/components/invoices/card_approvals_dialog.h"
#include "app/controller/invoice_controller/invoice_details_state.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/card_approvals_state.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/controller/order_controller/sale_posting.h"
#include "app/controller/order_controller/sale_words.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/common/record_fields.h"
#include "core/json.h"
#include "core/money.h"
#include "core/registry.h"
#include "support/full_disk.h"
#include "support/log_capture.h"
#include "support/sale_builders.h"
#include "support/checkout_suite.h"
#include "support/sale_suite.h"
#include "support/waits.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sale_record.h"
#include "utils/repository/payment_terminal_exchange.h"
#include "utils/local_storage/sql_statement.h"


#include "fake_terminal.h"

#include <QCoroTask>
#include <QtTest>

using B = FakeTerminal::Behaviour;

namespace {
using office::reply;

int indexOf(const CheckoutState &s, const char *name) { return sale_builders::paymentIndex(s, name); }

KeptValue map(const Json &j) { return KeptValue(j); }

Json invoiceBody(double total, const char *mode) {
  return Json{{"paid_amount", total},
              {"grand_total", total},
              {"items", Json::array({Json{{"item_code", "ITM-000001"}, {"qty", 1.0}}})},
              {"payments", Json::array({Json{{"mode_of_payment", mode}, {"mode_of_payment_id", std::string("MOP-") + mode},
                                             {"amount", total}}})}};
}

CardApprovalNote debitNote(qint64 cents) {
  CardApprovalNote note;
  note.modeOfPaymentId = QStringLiteral("MOP-Debit");
  note.modeName = QStringLiteral("Debit");
  note.amountCents = cents;
  note.cardSuffix = QStringLiteral("4321");
  note.terminalReference = QStringLiteral("987654");
  note.approvedAt = QStringLiteral("2026-12-16T10:00:00.000Z");
  note.transactionDetails = KeptValue(Json{{"transaction_result", "{\"ok\":1}"}, {"card_suffix", "4321"}});
  return note;
}

Json stored(const QString &reference) { return RecordStore::box("sales").get(reference); }
} // namespace

class TestSaleRecord : public QObject, public CheckoutSuite {
  Q_OBJECT
  int madeFor(const QString &reference) {
    int n = 0;
    const Json invoices = json::at(m_office.state(), "invoices");
    if (invoices.is_array())
      for (const Json &inv : invoices) n += json::str(inv, "client_reference") == reference;
    return n;
  }
  // Terminal requests of `command` for this many cents.
  int terminalRequestsOf(const char *command, qint64 cents) const {
    int n = 0;
    for (const FakeTerminal::Exchange &ex : m_terminal.journal()) {
      const Json &data = json::at(ex.request, "data");
      if (json::str(data, "command") != QLatin1String(command)) continue;
      const Json &txn = json::at(json::at(data, "data"), "transaction");
      QString amount = json::str(txn, "baseAmount");
      if (amount.isEmpty()) amount = json::str(txn, "totalAmount");
      n += money::toCents(amount.toDouble()) == cents;
    }
    return n;
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSuite({.drawer = true, .quickSettle = true});
    QVERIFY2(why.isEmpty(), qPrintable(why));
  }
  void init() {
    startCase();
    quietPromotionsAndTaxes(m_office);
    Get::find<OfflineController>()->isOfflineMode = false;
    forgetKeptSales();
  }
  void cleanup() {
    endCase();
    m_state.reset();
    m_sale->onSignOut();
    QCoro::waitFor(m_sale->waitForTotals());
  }
  void cleanupTestCase() { stopSuite(); }

  // ---- the steps on disk

  // Each step is on disk when it returns; the card request's row and the record go in one transaction, and the
  // approval moves both; finishing removes the record and settles its approved rows.
  void stepsReachTheFile() {
    const QString ref = QStringLiteral("sale-steps");
    SaleRecord sale(ref);
    QVERIFY(!sale.onDisk());
    const std::optional<QString> key = sale.askCard("MOP-Debit", "Debit", 741, map(invoiceBody(7.41, "Debit")));
    QVERIFY(key);
    QVERIFY(sale.onDisk());
    QCOMPARE(stored(ref)["invoice"]["grand_total"], 7.41);
    QCOMPARE(stored(ref)["cards"].size(), size_t(0));
    QCOMPARE(InvoiceHiveStorage().cardRequest(*key)->state, CardRequest::kSent);
    QVERIFY(sale.approveCard(*key, debitNote(741), map(invoiceBody(7.41, "Debit"))));
    QCOMPARE(json::str(stored(ref)["cards"][0], "request"), *key);
    QCOMPARE(json::str(stored(ref)["cards"][0], "card_suffix"), QStringLiteral("4321"));
    QCOMPARE(InvoiceHiveStorage().cardRequest(*key)->state, CardRequest::kApproved);
    QVERIFY(sale.beginPost(map(invoiceBody(7.41, "Debit"))));
    QCOMPARE(json::str(stored(ref), "invoice_state"), QStringLiteral("sent"));
    QVERIFY(sale.paymentsFrozen());
    QVERIFY(sale.needsLookUp());
    QVERIFY(sale.noteMade(map(Json{{"name", "INV-1"}, {"id", "INV-1"}})));
    QCOMPARE(json::str(stored(ref), "invoice_state"), QStringLiteral("made"));
    QVERIFY(sale.canRecord());
    QVERIFY(!sale.canRefund());
    QVERIFY(sale.beginCardRecord("MOP-Debit"));
    QCOMPARE(json::str(stored(ref)["cards"][0], "record"), QStringLiteral("sent"));
    QVERIFY(sale.needsLookUp());
    QVERIFY(sale.noteCardRecorded("MOP-Debit"));
    QVERIFY(sale.finish(QStringLiteral("posted")));
    QVERIFY(stored(ref).is_null());
    QCOMPARE(InvoiceHiveStorage().cardRequest(*key)->state, CardRequest::kSettled);
    QCOMPARE(InvoiceHiveStorage().cardRequest(*key)->outcome, QStringLiteral("posted"));
  }

  // What each state of a sale allows: one table for the checkout, the list and the cart.
  void rulesOfEachState_data() {
    QTest::addColumn<bool>("card");
    QTest::addColumn<QString>("invoice");  // "", "sent", "made", "refused", "mismatch", "unread"
    QTest::addColumn<bool>("frozen");
    QTest::addColumn<bool>("holdsMoney");
    QTest::addColumn<bool>("refund");
    QTest::addColumn<bool>("record");
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("lookUp");
    QTest::newRow("card, never posted") << true << "" << false << true << true << false << true << false;
    QTest::newRow("card, POST unclear") << true << "sent" << true << true << false << false << true << true;
    QTest::newRow("card, 409 unreadable") << true << "unread" << true << true << false << false << true << true;
    QTest::newRow("card, made") << true << "made" << true << true << false << true << false << false;
    // A refusal stands: the card may only go back (or the cart be tendered again at the checkout).
    QTest::newRow("card, refused") << true << "refused" << false << true << true << false << false << false;
    QTest::newRow("card, other invoice held") << true << "mismatch" << true << true << false << false << false << false;
    QTest::newRow("cash, POST unclear") << false << "sent" << true << true << false << false << true << true;
    QTest::newRow("cash, made") << false << "made" << true << true << false << false << false << false;
    // Refused at the checkout, the cash is in the cashier's hands there: nothing is held, nothing to post.
    QTest::newRow("cash, refused at the checkout") << false << "refused" << false << false << false << false << false << false;
    // Refused when the list asked again (the checkout was gone): the cash taken stays with the sale until it is
    // handed back; while the refusal stands it is not posted.
    QTest::newRow("cash, refused on the look-up") << false << "refused-listed" << false << true << false << false << false << false;
  }
  void rulesOfEachState() {
    QFETCH(bool, card);
    QFETCH(QString, invoice);
    QFETCH(bool, frozen);
    QFETCH(bool, holdsMoney);
    QFETCH(bool, refund);
    QFETCH(bool, record);
    QFETCH(bool, post);
    QFETCH(bool, lookUp);
    SaleRecord sale(QStringLiteral("sale-rules"));
    if (card) {
      const std::optional<QString> key = sale.askCard("MOP-Debit", "Debit", 741, map(invoiceBody(7.41, "Debit")));
      QVERIFY(key && sale.approveCard(*key, debitNote(741), KeptValue()));
    }
    if (!invoice.isEmpty()) QVERIFY(sale.beginPost(map(invoiceBody(7.41, card ? "Debit" : "Cash"))));
    if (invoice == QLatin1String("made")) QVERIFY(sale.noteMade(map(Json{{"name", "INV-2"}})));
    if (invoice == QLatin1String("refused")) QVERIFY(sale.noteRefused(QStringLiteral("Unknown customer"), true));
    if (invoice == QLatin1String("refused-listed")) QVERIFY(sale.noteRefused(QStringLiteral("Unknown customer")));
    if (invoice == QLatin1String("mismatch")) QVERIFY(sale.noteMismatch(map(Json{{"name", "INV-3"}}), "Cash $7.41 there"));
    if (invoice == QLatin1String("unread")) QVERIFY(sale.noteHeldUnread());
    // What is read back from disk decides the same as the record that wrote it.
    for (const SaleRecord &s : {sale, *SaleRecord::load(QStringLiteral("sale-rules"))}) {
      QCOMPARE(s.paymentsFrozen(), frozen);
      QCOMPARE(s.holdsMoney(), holdsMoney);
      QCOMPARE(s.canRefund(), refund);
      QCOMPARE(s.canRecord(), record);
      QCOMPARE(s.canPost(), post);
      QCOMPARE(s.needsLookUp(), lookUp);
      QCOMPARE(s.listing().mayRefund, refund);
    }
  }

  // A sale kept by an earlier version (box "cardApprovals", with its kept-cart mark) is read as a sale in flight
  // once, and the mark of a process gone binds no cart.
  void earlierVersionsRecordsAreMoved() {
    Json old = Json{{"tenant", "demo"}, {"client_reference", "old-sale"}, {"invoice", invoiceBody(7.41, "Debit")},
                    {"cards", Json::array({Json{{"mode_of_payment_id", "MOP-Debit"}, {"mode_name", "Debit"},
                                                {"amount_cents", 741}, {"approved_at", "2026-12-01T10:00:00.000Z"},
                                                {"refund", ""}, {"card_suffix", "4321"}}})},
                    {"invoice_state", "refused"}, {"in_cart", true}};
    QVERIFY(RecordStore::box("cardApprovals").put("old-sale", old));
    // A damaged row in each box: neither stops the others, both stay where they are and are listed.
    const auto damage = [](const char *box, const char *key) {
      sql::Statement st(RecordStore::handle(), "INSERT INTO box_entries(box, key, value) VALUES(?1, ?2, '{\"cards\": [')");
      st.bind(1, QString::fromLatin1(box));
      st.bind(2, QString::fromLatin1(key));
      return st.exec();
    };
    QVERIFY(damage("cardApprovals", "broken-old"));
    QVERIFY(damage("sales", "broken-sale"));
    // The move runs once when the store opens.
    const QString path = RecordStore::path();
    RecordStore::close();
    RecordStore::open(path);
    const QList<SaleRecord> sales = SaleRecord::unfinished();
    QCOMPARE(sales.size(), 1);
    QCOMPARE(sales[0].clientReference(), QStringLiteral("old-sale"));
    QCOMPARE(sales[0].cardCents(), 741);
    QVERIFY(!sales[0].isCart());
    QCOMPARE(RecordStore::box("cardApprovals").keys(), QStringList{QStringLiteral("broken-old")});
    QVERIFY(!stored("old-sale").contains("in_cart"));
    QCOMPARE(json::str(stored("old-sale"), "created_at"), QStringLiteral("2026-12-01T10:00:00.000Z"));
    // The unreadable rows are counted by the banner and listed, with their keys.
    const SaleRecord::Waiting w = SaleRecord::waiting();
    QCOMPARE(w.unreadable.size(), 2);
    QCOMPARE(w.count(), 3);
    CardApprovalsState list;
    list.reload();
    QCOMPARE(list.saleCount, 3);
    QStringList lines;
    for (const UnreadableSale &u : list.unreadable) lines << sale_words::unreadableLine(u);
    QVERIFY2(lines.join(' ').contains("broken-sale") && lines.join(' ').contains("broken-old"), qPrintable(lines.join(' ')));
    QVERIFY(!sale_words::waitingNote(QString()).isEmpty());
    QVERIFY(RecordStore::box("cardApprovals").remove("broken-old"));
    QVERIFY(RecordStore::box("sales").remove("broken-sale"));
  }

  // What a sale writes reads back to the same row; a row with a value of the wrong kind (in the sales box, or
  // in the earlier box) is never read as a sale of other money: it stays where it is, listed and counted, and
  // the sale beside it reads as before.
  void rowsOfTheWrongKindAreListed_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("path");  // the value put in place, as a JSON pointer into the row
    QTest::addColumn<QByteArray>("value");
    for (const char *box : {"sales", "cardApprovals"}) {
      const auto row = [box](const char *name, const char *path, const char *value) {
        QTest::newRow(QByteArray(QByteArray(box) + ": " + name).constData())
            << QString::fromLatin1(box) << QString::fromLatin1(path) << QByteArray(value);
      };
      row("a card's amount as a text", "/cards/0/amount_cents", "\"741\"");
      row("a card's amount in dollars", "/cards/0/amount_cents", "7.41");
      row("a card's amount missing", "/cards/0/amount_cents", "null");
      row("a card that is no map", "/cards/0", "741");
      row("the cards not a list", "/cards", "{}");
      row("the body not a map", "/invoice", "\"7.41\"");
      row("a flag as a text", "/held_unread", "\"yes\"");
      row("the invoice state a number", "/invoice_state", "1");
      row("the total a text of no number", "/invoice/grand_total", "\"seven\"");
      row("a payment's amount a text of no number", "/invoice/payments/0/amount", "\"seven\"");
    }
  }
  void rowsOfTheWrongKindAreListed() {
    QFETCH(QString, box);
    QFETCH(QString, path);
    QFETCH(QByteArray, value);
    const QString ref = QStringLiteral("wrong-kind");
    SaleRecord sale(ref);
    const std::optional<QString> request = sale.askCard("MOP-Debit", "Debit", 741, map(invoiceBody(7.41, "Debit")));
    QVERIFY(request);
    QVERIFY(sale.approveCard(*request, debitNote(741), map(invoiceBody(7.41, "Debit"))));
    SaleRecord beside(QStringLiteral("beside"));
    QVERIFY(beside.beginPost(map(invoiceBody(3.00, "Cash"))));
    const Json written = stored(ref);
    std::optional<SaleRecord> read = SaleRecord::load(ref);
    QVERIFY(read);
    QCOMPARE(read->cardCents(), 741);
    QVERIFY(read->save());
    // Written back whole, under a revision later than any the rows held.
    QVERIFY(stored(ref)["revision"].get<qint64>() > stored(QStringLiteral("beside"))["revision"].get<qint64>());
    Json again = written;
    again["revision"] = stored(ref)["revision"];
    QCOMPARE(json::dump(stored(ref)), json::dump(again));

    Json damaged = written;
    damaged.erase("card_modes"); // as an earlier version wrote it
    damaged[Json::json_pointer(path.toStdString())] = *json::parse(value);
    QVERIFY(RecordStore::box("sales").remove(ref));
    QVERIFY(RecordStore::box(box).put(ref, damaged));
    if (box != QLatin1String("sales")) { // the earlier box is moved when the store opens
      const QString file = RecordStore::path();
      RecordStore::close();
      RecordStore::open(file);
    }
    QVERIFY(!SaleRecord::load(ref));
    const SaleRecord::Waiting w = SaleRecord::waiting();
    QCOMPARE(w.sales.size(), 1);
    QCOMPARE(w.sales[0].clientReference(), QStringLiteral("beside"));
    QCOMPARE(w.unreadable.size(), 1);
    QCOMPARE(w.unreadable[0].key, ref);
    QCOMPARE(w.count(), 2);
    QCOMPARE(json::dump(RecordStore::box(box).get(ref)), json::dump(damaged));
    QVERIFY(RecordStore::box(box).remove(ref));
  }

  // A sale the checkout made (a Debit card approved, the cart cleared) whose row in the SQLite file is then
  // damaged, read again after a restart: a row naming no tenant is this terminal's to settle (listed, its card
  // refundable at the terminal); a row whose money reads as no number is listed as unreadable, saying what and
  // what the cashier can do, never as a sale of less money; a row of another tenant stays out of this tenant's list
  // and is counted in the log.
  void damagedRowsOfACheckoutSaleAreListed_data() {
    QTest::addColumn<QString>("path");  // the JSON path in the row that is damaged (sqlite json_set / json_remove)
    QTest::addColumn<QString>("value"); // the JSON put there ("" removes the key)
    QTest::addColumn<QString>("listed"); // "sale", "unreadable" or "other tenant"
    QTest::addColumn<QString>("why");    // what the unreadable row's line names
    QTest::newRow("no tenant") << "$.tenant" << "" << "sale" << "";
    QTest::newRow("the tenant empty") << "$.tenant" << "\"\"" << "sale" << "";
    QTest::newRow("the tenant null") << "$.tenant" << "null" << "sale" << "";
    QTest::newRow("the tenant a number") << "$.tenant" << "7" << "unreadable" << "tenant";
    QTest::newRow("the total as a decimal text") << "$.invoice.grand_total" << "\"47.57\"" << "sale" << "";
    QTest::newRow("the total a text of no number") << "$.invoice.grand_total" << "\"forty-seven\"" << "unreadable"
                                                   << "its total \"forty-seven\" is no amount";
    QTest::newRow("a payment's amount a text of no number") << "$.invoice.payments[0].amount" << "\"all of it\""
                                                            << "unreadable" << "a payment's amount \"all of it\" is no amount";
    QTest::newRow("the amount paid a text of no number") << "$.invoice.paid_amount" << "\"n/a\"" << "unreadable"
                                                         << "its amount paid \"n/a\" is no amount";
    QTest::newRow("the payments no list") << "$.invoice.payments" << "\"Debit\"" << "unreadable" << "no list";
    QTest::newRow("a card's amount a text") << "$.cards[0].amount_cents" << "\"4757\"" << "unreadable" << "amount_cents";
    QTest::newRow("another tenant") << "$.tenant" << "\"northwind\"" << "other tenant" << "";
  }
  void damagedRowsOfACheckoutSaleAreListed() {
    QFETCH(QString, path);
    QFETCH(QString, value);
    QFETCH(QString, listed);
    QFETCH(QString, why);
    openCheckout(47.57);
    confirmCard("Debit", 47.57);
    const QString ref = state().clientReference;
    QVERIFY(QCoro::waitFor(state().leave(CheckoutState::LeaveChoice::ClearCart)));
    m_state.reset();
    QCOMPARE(json::str(stored(ref), "tenant"), SaleRecord::currentTenant());
    QVERIFY(!SaleRecord::currentTenant().isEmpty());
    QCOMPARE(stored(ref)["invoice"]["grand_total"], Json(47.57));

    // The row damaged in the file, then read by a terminal started again.
    {
      sql::Statement st(RecordStore::handle(),
                        value.isEmpty() ? "UPDATE box_entries SET value = json_remove(value, ?1) WHERE box = 'sales' AND key = ?2"
                                        : "UPDATE box_entries SET value = json_set(value, ?1, json(?3)) WHERE box = 'sales' AND key = ?2");
      st.bind(1, path).bind(2, ref);
      if (!value.isEmpty()) st.bind(3, value);
      QVERIFY(st.exec());
    }
    const Json damaged = stored(ref);
    QVERIFY(damaged.is_object());
    QVERIFY(damaged != Json());
    LogCapture log;
    const QString file = RecordStore::path();
    RecordStore::close();
    RecordStore::open(file);

    const SaleRecord::Waiting w = SaleRecord::waiting();
    CardApprovalsBanner banner;
    banner.recount();
    QWidget window;
    window.resize(1280, 720);
    window.show();
    auto *dialog = new CardApprovalsDialog(&window);
    auto closeDialog = qScopeGuard([dialog] { delete dialog; });
    dialog->show();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->state()->asking, 15000);
    QStringList shown;
    for (const QLabel *l : dialog->findChildren<QLabel *>()) shown << l->text();
    for (const ElidedLabel *l : dialog->findChildren<ElidedLabel *>()) shown << l->text();
    const QString text = shown.join(QStringLiteral(" | "));
    QVERIFY2(!text.contains(QStringLiteral("Sale of $0.00")), qPrintable(text));

    if (listed == QLatin1String("other tenant")) {
      QCOMPARE(w.count(), 0);
      QCOMPARE(banner.count(), 0);
      QVERIFY2(text.contains(QStringLiteral("No sale is waiting.")), qPrintable(text));
      QVERIFY2(log.text().contains(QStringLiteral("1 sale record of another tenant kept and not listed for this one")),
               qPrintable(log.text()));
      QCOMPARE(json::dump(stored(ref)), json::dump(damaged)); // kept as it is
      return;
    }
    QCOMPARE(w.count(), 1);
    QCOMPARE(banner.count(), 1);
    if (listed == QLatin1String("unreadable")) {
      QCOMPARE(w.sales.size(), 0);
      QCOMPARE(w.unreadable.size(), 1);
      QCOMPARE(w.unreadable[0].key, ref);
      QVERIFY(!SaleRecord::load(ref));
      auto *row = dialog->findChild<QLabel *>(QStringLiteral("unreadableRow"));
      QVERIFY(row);
      QVERIFY2(row->text().contains(ref) && row->text().contains(why) &&
                   row->text().contains(QStringLiteral("check this sale with the back office by its reference")),
               qPrintable(row->text()));
      QVERIFY(!dialog->refundButton(0));
      QVERIFY2(log.text().contains(QStringLiteral("cannot be read")), qPrintable(log.text()));
      QCOMPARE(json::dump(stored(ref)), json::dump(damaged)); // kept as it is
      return;
    }
    // Listed as the sale it is, whole: its total and its card, refundable at the terminal.
    QCOMPARE(w.sales.size(), 1);
    QCOMPARE(w.unreadable.size(), 0);
    const CardApprovalListing l = w.sales[0].listing();
    QCOMPARE(l.saleCents, 4757);
    QCOMPARE(l.takenCents, 4757);
    QVERIFY2(text.contains(QStringLiteral("Sale of $47.57")), qPrintable(text));
    QVERIFY(dialog->refundButton(0) && dialog->refundButton(0)->isEnabled());
    dialog->refundButton(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->state()->sales.isEmpty() && !dialog->state()->refunding, 15000);
    QCOMPARE(terminalRequestsOf("Refund", 4757), 1);
    QVERIFY(!SaleRecord::load(ref));
    QCOMPARE(SaleRecord::waitingCount(), 0);
  }

  // The cart is a sale's for its life: while that sale holds money its lines cannot change; emptied, or once the
  // sale is finished, it is no sale's.
  void theCartBelongsToItsSaleForItsLife() {
    SaleRecord sale(QStringLiteral("sale-cart"));
    const std::optional<QString> key = sale.askCard("MOP-Debit", "Debit", 741, map(invoiceBody(7.41, "Debit")));
    QVERIFY(key);
    SaleRecord::bindCart(sale.clientReference());
    // Asked, not approved: nothing is held yet.
    QVERIFY(!sale_words::paidCartRefusal());
    QVERIFY(sale.approveCard(*key, debitNote(741), KeptValue()));
    QVERIFY(SaleRecord::ofCart());
    QVERIFY(sale_words::paidCartRefusal());
    SaleRecord::cartEmptied();
    QVERIFY(!SaleRecord::ofCart());
    QVERIFY(!sale_words::paidCartRefusal());
    // Bound again, then finished elsewhere (its invoice made and the card recorded on it): the binding ends with
    // the sale.
    SaleRecord::bindCart(sale.clientReference());
    QVERIFY(sale.beginPost(map(invoiceBody(7.41, "Debit"))));
    QVERIFY(sale.noteMade(map(Json{{"name", "INV-4"}, {"id", "INV-4"}})));
    QVERIFY(!sale.finish(QStringLiteral("posted"))); // the card is not on the invoice yet
    QVERIFY(sale.noteCardRecorded("MOP-Debit"));
    QVERIFY(sale.finish(QStringLiteral("posted")));
    QVERIFY(SaleRecord::cartReference().isEmpty());
    QVERIFY(!SaleRecord::ofCart());
  }

  // The banner and the list count the same sales: a sale with a card and a request of unknown outcome counts once,
  // a request whose sale has nothing else counts once, a leftover with nothing in flight is not counted.
  void waitingCountsSalesOnce() {
    SaleRecord a(QStringLiteral("sale-a"));
    const std::optional<QString> k1 = a.askCard("MOP-Debit", "Debit", 500, map(invoiceBody(9.0, "Debit")));
    QVERIFY(k1 && a.approveCard(*k1, debitNote(500), KeptValue()));
    QVERIFY(a.askCard("MOP-Credit", "Credit Card", 400, map(invoiceBody(9.0, "Debit")))); // left "sent"
    SaleRecord b(QStringLiteral("sale-b"));
    QVERIFY(b.askCard("MOP-Debit", "Debit", 300, map(invoiceBody(3.0, "Debit"))));
    // A leftover: its request was answered but the record's removal did not happen.
    SaleRecord c(QStringLiteral("sale-c"));
    const std::optional<QString> k3 = c.askCard("MOP-Debit", "Debit", 200, map(invoiceBody(2.0, "Debit")));
    QVERIFY(k3 && InvoiceHiveStorage().answerCardRequest(*k3, CardRequest::kDeclined, QStringLiteral("declined")));
    const SaleRecord::Waiting w = SaleRecord::waiting();
    QCOMPARE(w.sales.size(), 1);
    QCOMPARE(w.unknown.size(), 2);
    QCOMPARE(w.count(), 2);
    CardApprovalsBanner banner;
    CardApprovalsState list;
    list.reload();
    QCOMPARE(banner.count(), 2);
    QCOMPARE(list.saleCount, banner.count());
    // The list's look-up finishes the leftover without asking anyone.
    QCoro::waitFor(list.lookUp());
    QVERIFY(!SaleRecord::load(QStringLiteral("sale-c")));
    QCOMPARE(SaleRecord::waitingCount(), 2);
  }

  // Each write of a sale's record on a full disk: it says so and changes nothing, and nothing may leave.
  void aFullDiskChangesNothing() {
    FullDisk disk;
    if (!disk.mounted()) QSKIP("a tmpfs cannot be mounted here");
    QVERIFY(disk.moveStores(FullDisk::Records));
    auto back = qScopeGuard([&] { disk.free(); });
    SaleRecord sale(QStringLiteral("sale-full"));
    const std::optional<QString> key = sale.askCard("MOP-Debit", "Debit", 741, map(invoiceBody(7.41, "Debit")));
    QVERIFY(key);
    disk.fill();
    // Another card request: no row, no change.
    QVERIFY(!sale.askCard("MOP-Credit", "Credit Card", 100, map(invoiceBody(7.41, "Debit"))));
    QCOMPARE(InvoiceHiveStorage().cardRequests().size(), qsizetype(1));
    // The approval cannot be written, yet the charge is on the sale in memory.
    QVERIFY(!sale.approveCard(*key, debitNote(741), KeptValue()));
    QCOMPARE(sale.cardCents(), 741);
    QCOMPARE(stored(sale.clientReference())["cards"].size(), size_t(0));
    // The POST may not go: the record is as it was, in memory and on disk.
    QVERIFY(!sale.beginPost(map(invoiceBody(7.41, "Debit"))));
    QVERIFY(sale.invoiceState().isEmpty());
    QVERIFY(json::str(stored(sale.clientReference()), "invoice_state").isEmpty());
    // Space again: the whole sale as this terminal knows it is written, the card included.
    disk.free();
    QVERIFY(sale.save());
    QCOMPARE(stored(sale.clientReference())["cards"].size(), size_t(1));
    QVERIFY(sale.beginPost(map(invoiceBody(7.41, "Debit"))));
    QVERIFY(sale.noteMade(map(Json{{"name", "INV-4"}, {"id", "INV-4"}})));
    disk.fill();
    QVERIFY(!sale.beginCardRecord("MOP-Debit"));
    QVERIFY(sale.listing().cards[0].record.isEmpty());
  }

  // A full disk at each write of a sale's record through the checkout: nothing leaves, the cashier reads that the
  // disk is full; once there is space again the sale finishes, once.
  void fullDiskAtEachWrite_data() {
    QTest::addColumn<QString>("write");
    QTest::newRow("card request") << "card request";
    QTest::newRow("card approval") << "approval";
    QTest::newRow("invoice POST of a cash sale") << "cash post";
    QTest::newRow("invoice POST of a card sale") << "card post";
    QTest::newRow("card record on the invoice") << "card record";
  }
  void fullDiskAtEachWrite() {
    QFETCH(QString, write);
    FullDisk disk(8);
    if (!disk.mounted()) QSKIP("a tmpfs cannot be mounted here");
    QVERIFY(disk.moveStores(FullDisk::Records));
    auto back = qScopeGuard([&] { disk.free(); });
    openCheckout(7.41);
    const bool card = write != QLatin1String("cash post");
    const char *full = "this terminal's disk is full";
    const auto toastSays = [this](const char *text) {
      for (const QString &m : m_toasts.messages())
        if (m.contains(QLatin1String(text))) return true;
      return false;
    };
    if (write == QLatin1String("card request")) {
      disk.fill();
      confirmCard("Debit", 7.41);
      QVERIFY(m_toasts.has(CheckoutState::cardNotStartedText()));
      QCOMPARE(terminalRequests("Sale"), 0);
      disk.free();
      confirmCard("Debit", 7.41);
    } else if (write == QLatin1String("approval")) {
      m_terminal.script({B::Delay});
      state().select(indexOf(state(), "Debit"));
      QCoro::waitFor(state().confirm(7.41));
      QVERIFY(state().exchangeRunning);
      disk.fill();
      QTRY_VERIFY_WITH_TIMEOUT(!state().exchangeRunning, 10000);
      QVERIFY(m_toasts.hasTitle("Storage Error"));
      QVERIFY(state().isLocked(indexOf(state(), "Debit")));
      // Nothing else leaves while the disk cannot hold the sale.
      tender();
      QCOMPARE(postsTo("/api/invoices").size(), size_t(0));
      QVERIFY(toastSays(full));
      disk.free();
    } else if (write == QLatin1String("card record")) {
      confirmCard("Debit", 7.41);
      // The invoice is made and its answer held while the disk fills: the card's record cannot be noted, so it
      // is not sent.
      m_office.setOverride("INVOICE", "POST", "invoices", [] {
        RouteOverride o;
        o.hold = true;
        o.times = 1;
        return o;
      }());
      QCoro::Task<void> tendering = state().confirmTenderDirectly();
      QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
      disk.fill();
      QCOMPARE(m_office.releaseHeld(), 1);
      QCoro::waitFor(std::move(tendering));
      QVERIFY(!state().isOrderCompleted);
      QCOMPARE(postsTo("/transaction").size(), size_t(0));
      QVERIFY(toastSays(full));
      disk.free();
    } else {
      if (card) confirmCard("Debit", 7.41);
      else confirm("Cash", 7.41);
      disk.fill();
      tender();
      QCOMPARE(postsTo("/api/invoices").size(), size_t(0));
      QVERIFY(toastSays(full));
      QVERIFY(m_toasts.hasTitle("Storage Error"));
      disk.free();
    }
    QVERIFY(!state().isOrderCompleted);
    tender();
    QVERIFY2(state().isOrderCompleted, qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(madeFor(state().clientReference), 1);
    QCOMPARE(postsTo("/transaction").size(), size_t(card ? 1 : 0));
    QCOMPARE(terminalRequests("Sale"), card ? 1 : 0);
    QCOMPARE(SaleRecord::waitingCount(), 0);
  }

  // The words for what happened: a failure whose body claims success is not shown as its reason; a 409 whose body
  // cannot be read says the back office holds an invoice under this sale's reference and keeps the sale, never
  // "Failed"; a sale kept on this terminal is announced as kept, never as a generated invoice; the list says when
  // its own look-up posted the invoice it reports.
  void wordsForWhatHappened() {
    // A 503 whose body says the invoice was created.
    openCheckout(7.41);
    confirm("Cash", 7.41);
    m_office.setOverride("INVOICE", "POST", "invoices",
                         reply(Json{{"message", "Invoice created successfully"}}, 0, 1, 503));
    tender();
    QVERIFY(!state().isOrderCompleted);
    QVERIFY(m_toasts.has(QStringLiteral("The back office failed to answer (status 503). ") + CheckoutState::frozenText(),
                         QStringLiteral("Failed")));
    for (const QString &m : m_toasts.messages()) QVERIFY2(!m.contains(QLatin1String("created successfully")), qPrintable(m));
    // Tender again: the same body goes, the back office makes it now, once.
    tender();
    QVERIFY(state().isOrderCompleted);
    QCOMPARE(madeFor(state().clientReference), 1);
    QVERIFY(m_toasts.has("Invoice Generated Successfully!", "Success", "success"));
    m_state.reset();
    m_toasts.clear();

    // A 409 whose body cannot be read (it names no invoice).
    openCheckout(9.99);
    confirm("Cash", 9.99);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Duplicate invoice"}}, 0, 1, 409));
    tender();
    QVERIFY(!state().isOrderCompleted);
    QVERIFY(m_toasts.hasTitle("Invoice Already Held"));
    QVERIFY(!m_toasts.hasTitle("Failed"));
    QVERIFY(state().sale().heldUnread());
    QVERIFY(state().paymentsFrozen());
    QVERIFY(SaleRecord::load(state().clientReference)->heldUnread());
    // Left, it is kept with its reference for the upload: never a second sale.
    QVERIFY(QCoro::waitFor(state().leave()));
    QCOMPARE(InvoiceHiveStorage().rows().size(), 1);
    QCOMPARE(InvoiceHiveStorage().rows()[0].clientReference, state().clientReference);
    m_state.reset();
    RecordStore::box("invoiceList").clear();
    m_toasts.clear();

    // A sale kept on this terminal (no answer) is announced as kept only.
    openCheckout(7.41);
    confirm("Cash", 7.41);
    m_office.setOverride("INVOICE", "POST", "invoices", unanswered());
    tender();
    QVERIFY(state().isOrderCompleted);
    QVERIFY(m_toasts.hasTitle("Saved Offline"));
    QVERIFY(!m_toasts.has("Invoice Generated Successfully!"));
    m_state.reset();
    RecordStore::box("invoiceList").clear();
    m_office.clearOverrides();
    quietPromotionsAndTaxes(m_office);

    // A card sale whose POST got a 503 and made nothing: the list's look-up posts it and says so.
    openCheckout(7.41);
    confirmCard("Debit", 7.41);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Service Unavailable"}}, 0, 1, 503));
    tender();
    const QString reference = state().clientReference;
    QVERIFY(QCoro::waitFor(state().leave(CheckoutState::LeaveChoice::ClearCart)));
    m_state.reset();
    CardApprovalsState list;
    QCoro::waitFor(list.lookUp());
    QCOMPARE(madeFor(reference), 1);
    QCOMPARE(list.sales.size(), 1);
    QVERIFY2(CardApprovalsState::invoiceLine(list.sales[0])
                 .startsWith("The back office held no invoice of this sale when asked, so the terminal posted it: invoice "),
             qPrintable(CardApprovalsState::invoiceLine(list.sales[0])));
    QVERIFY(CardApprovalsState::canRecord(list.sales[0]));
    QVERIFY(!CardApprovalsState::canRefund(list.sales[0]));
    QVERIFY(QCoro::waitFor(list.recordCards(reference)));
    QCOMPARE(postsTo("/transaction").size(), size_t(1));
    QCOMPARE(SaleRecord::waitingCount(), 0);
  }

  // ---- the orders of a cashier's actions
  //
  // Each row starts with a card sale of $7.41 approved on the terminal whose invoice the back office refused
  // (422): the customer is charged, no invoice exists. Then the row's actions, in order. After every action the
  // banner counts what the list shows, the cart that holds the charged sale says what is paid, the next customer's
  // cart (once there) is as that customer left it. At the end the old sale is finished through the list if it is
  // still there, the next customer's cart is sold: one net charge of $7.41 (a refund gives it back), the old sale
  // made at most once, the next customer's sale made once with its one charge.
  void cashierActionOrders_data() {
    QTest::addColumn<QStringList>("actions");
    const auto row = [](const char *name) { QTest::newRow(name) << QString::fromLatin1(name).split(QLatin1Char(',')); };
    row("keep,add,post");
    row("keep,add,checkout");
    row("keep,remove,checkout");
    row("keep,change,checkout");
    row("keep,checkout");
    row("keep,restart,checkout,post");
    row("keep,restart,next,post");
    row("keep,restart,next,refund");
    row("keep,post,next");
    row("keep,refund,checkout");
    row("keep,next,post");
    row("keep,next,refund,checkout");
    row("clear,next,post");
    row("clear,next,refund");
    row("clear,checkout,post");
    row("stay,checkout");
    row("stay,restart,post");
    row("stay,add,checkout");
    row("keep,post,checkout");
    row("clear,restart,next,checkout");
  }
  void cashierActionOrders() {
    QFETCH(QStringList, actions);
    openCheckout(7.41);
    confirmCard("Debit", 7.41);
    QVERIFY(state().isLocked(indexOf(state(), "Debit")));
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Unknown customer"}}, 0, 1, 422));
    tender();
    QVERIFY(!state().isOrderCompleted);
    const QString oldRef = state().clientReference;
    const QList<ProductItem> oldLines = m_sale->activeCartItems.value();
    QList<ProductItem> nextLines; // the next customer's cart once it is there
    QString nextRef;
    bool nextSold = false;

    const auto cartIs = [this](const QList<ProductItem> &lines) {
      const QList<ProductItem> now = m_sale->activeCartItems.value();
      if (now.size() != lines.size()) return false;
      for (int i = 0; i < now.size(); ++i)
        if (now[i].itemCode() != lines[i].itemCode() || now[i].qty != lines[i].qty) return false;
      return true;
    };
    const auto sellCartHere = [&](bool byCard) {
      if (!m_state) {
        m_state = std::make_unique<CheckoutState>(true);
        QCoro::waitFor(m_state->open());
      }
      const qint64 left = state().amountToPayCents();
      if (left > 0) confirmCard(byCard ? "Debit" : "Cash", double(left) / 100.0);
      tender();
    };
    const auto check = [&](const QString &after) {
      // The banner counts what the list shows.
      CardApprovalsBanner banner;
      CardApprovalsState list;
      list.reload();
      QVERIFY2(banner.count() == list.saleCount, qPrintable(after));
      // A cart that is the charged sale says so.
      const std::optional<SaleRecord> old = SaleRecord::load(oldRef);
      if (old && old->holdsMoney() && !m_sale->activeCartItems.value().isEmpty() && cartIs(oldLines) &&
          SaleRecord::cartReference() == oldRef)
        QVERIFY2(m_sale->paidNote().startsWith(QStringLiteral("Paid: Debit $7.41")), qPrintable(after));
      // A cart whose lines are the charged sale's and that does not say it is paid is never that sale.
      if (old && old->holdsMoney() && cartIs(oldLines) && !oldLines.isEmpty())
        QVERIFY2(SaleRecord::cartReference() == oldRef, qPrintable(after + QStringLiteral(": a paid cart unmarked")));
      // The next customer's cart, once there and until sold, is as that customer left it.
      if (!nextLines.isEmpty() && !nextSold) QVERIFY2(cartIs(nextLines), qPrintable(after + QStringLiteral(": the next cart changed")));
    };

    for (const QString &a : actions) {
      if (a == QLatin1String("stay")) {
        // The question is answered "Stay": the page and its sale stay as they are.
        QVERIFY(!state().leaveQuestion().isEmpty());
      } else if (a == QLatin1String("keep") || a == QLatin1String("clear")) {
        QVERIFY(QCoro::waitFor(state().leave(a == QLatin1String("keep") ? CheckoutState::LeaveChoice::KeepCart
                                                                        : CheckoutState::LeaveChoice::ClearCart)));
        m_state.reset();
      } else if (a == QLatin1String("add") || a == QLatin1String("remove") || a == QLatin1String("change")) {
        m_state.reset(); // back on the sales page
        const QList<ProductItem> before = m_sale->activeCartItems.value();
        if (a == QLatin1String("add"))
          QCoro::waitFor(m_sale->addItemToCart(nullptr, sale_builders::item("ITM-000002", 42.81), 42.81));
        else if (a == QLatin1String("remove") && !before.isEmpty())
          QCoro::waitFor(m_sale->decreaseLineQuantity(nullptr, before[0].lineKey()));
        else if (!before.isEmpty())
          QCoro::waitFor(m_sale->increaseLineQuantity(nullptr, before[0].lineKey()));
        QCoro::waitFor(m_sale->waitForTotals());
        // The charged sale's cart refuses, and says why and what to do.
        if (SaleRecord::ofCart()) {
          QVERIFY(cartIs(before));
          QVERIFY(m_toasts.hasTitle(QStringLiteral("Cart Is Paid")));
        }
      } else if (a == QLatin1String("checkout")) {
        if (m_sale->activeCartItems.value().isEmpty()) {
          check(a);
          continue;
        }
        const bool wasNext = !nextLines.isEmpty() && cartIs(nextLines);
        sellCartHere(true);
        if (state().isOrderCompleted) {
          if (wasNext) {
            nextSold = true;
            nextRef = state().clientReference;
          }
          QVERIFY(waitForSaleResult(m_nav));
        }
        m_state.reset();
      } else if (a == QLatin1String("post") || a == QLatin1String("refund")) {
        m_state.reset();
        CardApprovalsState list;
        list.reload();
        if (a == QLatin1String("post")) {
          QCoro::waitFor(list.postSale(oldRef));
          QTRY_VERIFY_WITH_TIMEOUT(!Get::find<InvoiceSyncController>()->isSyncing.value(), 15000);
          QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
        } else if (list.refundCard(oldRef)) {
          QTRY_VERIFY_WITH_TIMEOUT(!list.refunding, 15000);
        }
      } else if (a == QLatin1String("restart")) {
        // The till dies: nothing in memory survives, the stores do.
        m_state.reset();
        m_sale->onSignOut();
      } else if (a == QLatin1String("next")) {
        // The next customer: the cart is cleared and rung up again.
        m_state.reset();
        if (m_sale->activeCartData.value().data) QCoro::waitFor(m_sale->deleteCArt(nullptr));
        loadCart(Json{{"items", Json::array({cartLine("ITM-000002", "Gelato", 1.0, 35.0)})}});
        nextLines = m_sale->activeCartItems.value();
        QVERIFY(!SaleRecord::ofCart());
      }
      check(a);
    }

    // The end: the next customer's cart is sold; the old sale, if it is still there, is posted from the list.
    if (!nextLines.isEmpty() && !nextSold) {
      QVERIFY(cartIs(nextLines));
      m_state.reset();
      sellCartHere(true);
      QVERIFY2(state().isOrderCompleted, qPrintable(m_toasts.messages().join(" | ")));
      nextRef = state().clientReference;
      nextSold = true;
      m_state.reset();
    }
    if (SaleRecord::load(oldRef)) {
      m_state.reset();
      CardApprovalsState list;
      list.reload();
      QCoro::waitFor(list.lookUp());
      if (SaleRecord::load(oldRef) && SaleRecord::load(oldRef)->canPost()) QVERIFY(QCoro::waitFor(list.postSale(oldRef)));
      // Refused, and never tendered again: the refusal stands, the list offers only the card's refund.
      else if (SaleRecord::load(oldRef) && SaleRecord::load(oldRef)->invoiceState() == SaleRecord::kInvoiceRefused)
        handBackThroughTheList(oldRef);
      QTRY_VERIFY_WITH_TIMEOUT(!Get::find<InvoiceSyncController>()->isSyncing.value(), 15000);
      QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
    }
    settle();
    // One net charge for the old cart; its sale made at most once (none when its card was given back).
    const int charges = terminalRequestsOf("Sale", 741) - terminalRequestsOf("Refund", 741);
    QVERIFY2(charges <= 1, qPrintable(QStringLiteral("%1 charges of $7.41").arg(charges)));
    QVERIFY(madeFor(oldRef) <= 1);
    // Without a refund the charged sale is made, once, under its own reference (a refused one is handed back).
    if (terminalRequestsOf("Refund", 741) == 0) QCOMPARE(madeFor(oldRef), 1);
    if (nextSold) {
      QCOMPARE(madeFor(nextRef), 1);
      QCOMPARE(terminalRequestsOf("Sale", 3500), 1);
    }
    QCOMPARE(SaleRecord::waitingCount(), 0);
  }

  // Two lists open at once (the one sign-in opens and the Invoice page's) ask the back office once: the second
  // waits for the first look-up and shows what it found, so no list notes an answer the other overwrites.
  // The list asks the back office again about a card sale whose POST got a 503; a reply shaped like success that
  // holds no invoice naming itself is no made sale: the sale stays listed, not refundable, with the back office's
  // words; nothing is booked and no card record goes.
  void theListTakesNoShapeOfSuccessForAnInvoice_data() {
    QTest::addColumn<QString>("result");
    QTest::newRow("an empty result") << "{}";
    QTest::newRow("a result without a name") << R"({"id":"INV-1","grand_total":7.41})";
    QTest::newRow("a name of zero-width characters only") << R"({"id":"INV-1","name":"\u200B\u2060"})";
    // A name draws a letter or a digit: the braille blank, combining marks alone and wide blanks name nothing.
    QTest::newRow("a name of the braille blank") << R"({"id":"INV-1","name":"\u2800"})";
    QTest::newRow("a name of combining marks only") << R"({"id":"INV-1","name":"\u0301\u0301"})";
    QTest::newRow("a name of wide blanks only") << R"({"id":"INV-1","name":"\u00a0\u3000\u2800"})";
    QTest::newRow("a list") << R"([{"name":"INV-1"}])";
    QTest::newRow("a text") << R"("INV-1")";
  }
  void theListTakesNoShapeOfSuccessForAnInvoice() {
    QFETCH(QString, result);
    openCheckout(7.41);
    confirmCard("Debit", 7.41);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Service Unavailable"}}, 0, 1, 503));
    tender();
    const QString reference = state().clientReference;
    m_state.reset();
    m_office.setOverride("INVOICE", "POST", "invoices",
                         reply(Json{{"message", "Error: item out of stock"}, {"result", *json::parse(result.toUtf8())}}, 0, 1));
    CardApprovalsState list;
    QCoro::waitFor(list.lookUp());
    QVERIFY2(m_toasts.has("The back office answered without naming an invoice (it said: \"Error: item out of stock\")."
                          " This terminal cannot tell whether it made one, so the sale stays listed here and the back"
                          " office is asked again next time.",
                          "Invoice Not Made"),
             qPrintable(m_toasts.messages().join(" | ")));
    QVERIFY(SaleRecord::load(reference)->invoiceUnknown());
    QCOMPARE(list.sales.size(), 1);
    QVERIFY(!list.sales[0].mayRefund && !list.sales[0].mayRecord);
    QCOMPARE(madeFor(reference), 0);
    QCOMPARE(postsTo("/transaction").size(), size_t(0));
  }

  // A copy of a sale writes only over the row it read: a copy left behind (its row written, or gone, since)
  // writes nothing and says so; the sale as it stands is unchanged.
  void aCopyLeftBehindWritesNothing() {
    const QString ref = QStringLiteral("sale-copies");
    SaleRecord checkout(ref);
    const std::optional<QString> key = checkout.askCard("MOP-Debit", "Debit", 741, map(invoiceBody(7.41, "Debit")));
    QVERIFY(key && checkout.approveCard(*key, debitNote(741), map(invoiceBody(7.41, "Debit"))));
    QVERIFY(checkout.beginPost(map(invoiceBody(7.41, "Debit"))));
    SaleRecord list = *SaleRecord::load(ref);
    QVERIFY(list.isCurrent());
    QVERIFY(checkout.noteMade(map(Json{{"name", "INV-1"}, {"id", "INV-1"}})));
    QVERIFY(!list.isCurrent());
    QVERIFY(!list.noteRefused(QStringLiteral("Customer is blocked")));
    QVERIFY(list.movedOn());
    QCOMPARE(json::str(stored(ref), "invoice_state"), QStringLiteral("made"));
    QVERIFY(!list.beginCardRecord("MOP-Debit"));
    QCOMPARE(json::str(stored(ref)["cards"][0], "record"), QString());
    QVERIFY(checkout.beginCardRecord("MOP-Debit") && checkout.noteCardRecorded("MOP-Debit"));
    QVERIFY(checkout.finish(QStringLiteral("posted")));
    // The row is gone: a copy that read it writes nothing back, and cannot finish it twice.
    SaleRecord late = list;
    QVERIFY(!late.noteMade(map(Json{{"name", "INV-1"}, {"id", "INV-1"}})));
    QVERIFY(stored(ref).is_null());
    QVERIFY(!late.finish(QStringLiteral("posted")));
    QCOMPARE(SaleRecord::waitingCount(), 0);
  }

  // The list asks the back office about a sale whose POST got a 503 and is closed while it asks; its answer is held
  // until the checkout has continued and finished the same sale. The held answer then changes nothing: the row
  // stays gone, the banner counts nothing, and no second card record goes to the back office.
  void aLateAnswerOfTheListChangesNothing() {
    openCheckout(7.41);
    confirmCard("Debit", 7.41);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Service Unavailable"}}, 0, 1, 503));
    tender();
    const QString reference = state().clientReference;
    QVERIFY(SaleRecord::load(reference)->invoiceUnknown());
    RouteOverride held;
    held.hold = true;
    held.times = 1;
    m_office.setOverride("INVOICE", "POST", "invoices", held);
    auto list = std::make_unique<CardApprovalsState>();
    QCoro::Task<void> asking = list->lookUp();
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    list.reset();
    tender();
    QVERIFY2(state().isOrderCompleted, qPrintable(m_toasts.messages().join(" | ")));
    QVERIFY(!SaleRecord::load(reference));
    QCOMPARE(postsTo("/transaction").size(), size_t(1));
    QCOMPARE(m_office.releaseHeld(), 1);
    QCoro::waitFor(std::move(asking));
    QVERIFY(!SaleRecord::load(reference));
    QCOMPARE(SaleRecord::waitingCount(), 0);
    QCOMPARE(madeFor(reference), 1);
    CardApprovalsState again;
    QCoro::waitFor(again.lookUp());
    QVERIFY(again.sales.isEmpty());
    QCOMPARE(postsTo("/transaction").size(), size_t(1));
    QCOMPARE(terminalRequestsOf("Sale", 741), 1);
  }

  // A card sale the back office refused (422) is not posted from the list while the refusal stands: the list
  // offers only the card's refund, "Post the sale" keeps nothing and says nothing of an upload, and the card goes
  // back at the terminal peer.
  void aRefusedSaleIsNotPostedFromTheList() {
    openCheckout(7.41);
    confirmCard("Debit", 7.41);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Customer is blocked"}}, 0, -1, 422));
    tender();
    const QString reference = state().clientReference;
    m_state.reset();
    CardApprovalsState list;
    QCoro::waitFor(list.lookUp());
    QCOMPARE(list.sales.size(), 1);
    QCOMPARE(sale_words::buttons(list.sales[0]), QStringList{QStringLiteral("Refund Debit $7.41")});
    QVERIFY(!QCoro::waitFor(list.postSale(reference)));
    QCOMPARE(InvoiceHiveStorage().rows().size(), 0);
    QVERIFY(!m_toasts.has("The sale is kept on this terminal and is being uploaded."));
    QCOMPARE(madeFor(reference), 0);
    QVERIFY(list.refundCard(reference));
    QTRY_VERIFY_WITH_TIMEOUT(!list.refunding, 15000);
    QCOMPARE(terminalRequestsOf("Refund", 741), 1);
    QVERIFY(!SaleRecord::load(reference));
  }

  // A card sale handed to the upload from the list keeps its record (listed, its card named) until the back
  // office makes its invoice; refused by the upload (422), it waits on the list again with the back office's
  // words, its card refundable at the terminal peer, and nothing says it was uploaded.
  void aSaleHandedToTheUploadKeepsItsCardUntilMade() {
    openCheckout(7.41);
    confirmCard("Debit", 7.41);
    const QString reference = state().clientReference;
    QVERIFY(QCoro::waitFor(state().leave(CheckoutState::LeaveChoice::ClearCart)));
    m_state.reset();
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Customer is blocked"}}, 0, -1, 422));
    InvoiceSyncController *sync = Get::find<InvoiceSyncController>();
    const int runs = sync->runNumber.value();
    CardApprovalsState list;
    list.reload();
    QVERIFY(list.sales.size() == 1 && list.sales[0].mayPost);
    QVERIFY(QCoro::waitFor(list.postSale(reference)));
    QTRY_VERIFY_WITH_TIMEOUT(sync->runNumber.value() > runs && !sync->isSyncing.value(), 15000);
    QCOMPARE(madeFor(reference), 0);
    // Its invoice row stays beside it, marked refused, until the sale is handed back.
    QCOMPARE(InvoiceHiveStorage().rows().size(), 1);
    QCOMPARE(InvoiceHiveStorage().rows()[0].uploadState, InvoiceHiveStorage::kRefused);
    const std::optional<SaleRecord> back = SaleRecord::load(reference);
    QVERIFY(back);
    QCOMPARE(back->invoiceState(), SaleRecord::kInvoiceRefused);
    QCOMPARE(back->refusal(), QStringLiteral("Customer is blocked"));
    QVERIFY(sync->mismatches.value().contains("Customer is blocked"));
    QVERIFY(!m_toasts.has("Invoice Sync Completed"));
    list.reload();
    QCOMPARE(list.sales.size(), 1);
    QCOMPARE(sale_words::buttons(list.sales[0]), QStringList{QStringLiteral("Refund Debit $7.41")});
    QVERIFY(list.refundCard(reference));
    QTRY_VERIFY_WITH_TIMEOUT(!list.refunding, 15000);
    QCOMPARE(terminalRequestsOf("Refund", 741), 1);
    QVERIFY(!SaleRecord::load(reference));
    QCOMPARE(InvoiceHiveStorage().rows().size(), 0);
  }

  // Handed to the upload and made there: the invoice row and the record leave together, the card recorded once.
  void aSaleHandedToTheUploadLeavesWhenMade() {
    openCheckout(7.41);
    confirmCard("Debit", 7.41);
    const QString reference = state().clientReference;
    QVERIFY(QCoro::waitFor(state().leave(CheckoutState::LeaveChoice::ClearCart)));
    m_state.reset();
    InvoiceSyncController *sync = Get::find<InvoiceSyncController>();
    const int runs = sync->runNumber.value();
    CardApprovalsState list;
    list.reload();
    QVERIFY(QCoro::waitFor(list.postSale(reference)));
    QTRY_VERIFY_WITH_TIMEOUT(sync->runNumber.value() > runs && !sync->isSyncing.value(), 15000);
    QCOMPARE(madeFor(reference), 1);
    QCOMPARE(postsTo("/transaction").size(), size_t(1));
    QVERIFY(!SaleRecord::load(reference));
    QCOMPARE(InvoiceHiveStorage().rows().size(), 0);
    QCOMPARE(SaleRecord::waitingCount(), 0);
  }

  // A card sale the checkout kept for the upload (the back office silent) keeps its record beside the kept
  // invoice, as one the list posts; refused by the upload (422), it waits on the list with its card refundable,
  // its invoice row stays marked refused (listed, not sent again) and its page says where the card goes back; the
  // card goes back at the terminal peer once, and the row leaves with the record.
  void aCardSaleKeptByTheCheckoutThenRefusedByTheUpload() {
    openCheckout(7.41);
    confirmCard("Debit", 7.41);
    const QString reference = state().clientReference;
    m_office.setOverride("INVOICE", "POST", "invoices", unanswered());
    tender();
    QVERIFY2(state().isOrderCompleted, qPrintable(m_toasts.messages().join(" | ")));
    m_state.reset();
    QCOMPARE(SaleRecord::load(reference)->invoiceState(), SaleRecord::kInvoiceKept);
    QCOMPARE(InvoiceHiveStorage().rows().size(), 1);
    m_office.clearOverrides();
    quietPromotionsAndTaxes(m_office);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Customer is blocked"}}, 0, -1, 422));
    InvoiceSyncController *sync = Get::find<InvoiceSyncController>();
    QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing.value(), 15000);
    QCoro::waitFor(sync->sync());
    QCOMPARE(madeFor(reference), 0);
    QVERIFY2(sync->mismatches.value().contains("where its card can be refunded"), qPrintable(sync->mismatches.value()));
    // Listed, its card refundable; its invoice row stays beside it, out of the upload.
    const std::optional<SaleRecord> back = SaleRecord::load(reference);
    QVERIFY(back);
    QCOMPARE(back->invoiceState(), SaleRecord::kInvoiceRefused);
    QCOMPARE(InvoiceHiveStorage().rows().size(), 1);
    QCOMPARE(InvoiceHiveStorage().rows()[0].uploadState, InvoiceHiveStorage::kRefused);
    QCOMPARE(InvoiceSyncController::pendingCount(), 0);
    const qsizetype posts = postsTo("/api/invoices").size();
    QCoro::waitFor(sync->sync());
    QCOMPARE(postsTo("/api/invoices").size(), posts);
    // The offline invoice's page says where its card goes back.
    InvoiceDetailsState page(json::str(Json(InvoiceHiveStorage().rows()[0].invoice), "name"));
    QCoro::waitFor(page.load());
    QVERIFY(page.keptHere());
    QCOMPARE(page.keptNote(), sale_words::keptInvoiceRefused());
    QVERIFY(!page.approveRefund());
    QVERIFY(m_toasts.has(sale_words::keptInvoiceRefused(), "Refund not possible"));
    CardApprovalsState list;
    list.reload();
    QCOMPARE(list.sales.size(), 1);
    QCOMPARE(sale_words::buttons(list.sales[0]), QStringList{QStringLiteral("Refund Debit $7.41")});
    QVERIFY(list.refundCard(reference));
    QTRY_VERIFY_WITH_TIMEOUT(!list.refunding, 15000);
    QCOMPARE(terminalRequestsOf("Refund", 741), 1);
    QVERIFY(!SaleRecord::load(reference));
    QCOMPARE(InvoiceHiveStorage().rows().size(), 0);
    QCOMPARE(SaleRecord::waitingCount(), 0);
  }

  // An answer about the session during the upload of a list-posted card sale (401, 403) is no refusal: the sale
  // waits for the upload as it was, its record held beside its row, the run stops and asks for a new sign-in; once
  // the back office takes the sign-in again, the sale is made once.
  void aSessionAnswerKeepsTheSaleWaitingForTheUpload_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("401") << 401;
    QTest::newRow("403") << 403;
  }
  void aSessionAnswerKeepsTheSaleWaitingForTheUpload() {
    QFETCH(int, status);
    openCheckout(7.41);
    confirmCard("Debit", 7.41);
    const QString reference = state().clientReference;
    QVERIFY(QCoro::waitFor(state().leave(CheckoutState::LeaveChoice::ClearCart)));
    m_state.reset();
    InvoiceSyncController *sync = Get::find<InvoiceSyncController>();
    m_office.setOverride("INVOICE", "POST", "invoices",
                         reply(Json{{"message", "Session expired, please sign in again"}}, 0, -1, status));
    const int runs = sync->runNumber.value();
    CardApprovalsState list;
    list.reload();
    QVERIFY(QCoro::waitFor(list.postSale(reference)));
    QTRY_VERIFY_WITH_TIMEOUT(sync->runNumber.value() > runs && !sync->isSyncing.value(), 15000);
    QCOMPARE(sync->lastOutcome, InvoiceSyncController::Outcome::Stopped);
    QCOMPARE(sync->stopReason.value(), sale_words::uploadSignedOut(status));
    QVERIFY(m_toasts.has(sale_words::uploadSignedOut(status), "Sign In Again", "error"));
    QCOMPARE(madeFor(reference), 0);
    // Waiting for the upload as it was: never refund-only.
    const std::optional<SaleRecord> waiting = SaleRecord::load(reference);
    QVERIFY(waiting);
    QCOMPARE(waiting->invoiceState(), SaleRecord::kInvoiceKept);
    QVERIFY(waiting->refusal().isEmpty());
    QVERIFY(!waiting->canRefund());
    QCOMPARE(InvoiceHiveStorage().rows().size(), 1);
    QCOMPARE(InvoiceSyncController::pendingCount(), 1);
    // Signed in again: the same invoice goes, made once, its card recorded once.
    m_office.clearOverrides();
    quietPromotionsAndTaxes(m_office);
    QCoro::waitFor(sync->sync());
    QCOMPARE(sync->lastOutcome, InvoiceSyncController::Outcome::Completed);
    QCOMPARE(madeFor(reference), 1);
    const Json posts = postsTo("/api/invoices");
    int sentWithReference = 0;
    for (const Json &p : posts) sentWithReference += json::str(p, "client_reference") == reference;
    QCOMPARE(sentWithReference, 2);
    QCOMPARE(postsTo("/transaction").size(), size_t(1));
    QVERIFY(!SaleRecord::load(reference));
    QCOMPARE(InvoiceHiveStorage().rows().size(), 0);
  }

  // A checkout answered about the session (401) keeps its sale for the upload and says to sign in again; nothing
  // refuses the sale or offers its card back.
  void aSessionAnswerAtTheCheckoutKeepsTheSale() {
    openCheckout(7.41);
    confirmCard("Debit", 7.41);
    const QString reference = state().clientReference;
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Unauthorized"}}, 0, 1, 401));
    tender();
    QVERIFY2(state().isOrderCompleted, qPrintable(m_toasts.messages().join(" | ")));
    QVERIFY2(m_toasts.has("The back office no longer accepts this terminal's sign-in (status 401): the invoice is kept on"
                          " this terminal and waits for the upload. " + sale_posting::signInAgain(),
                          "Saved Offline"),
             qPrintable(m_toasts.messages().join(" | ")));
    QVERIFY(!m_toasts.hasTitle("Failed"));
    QCOMPARE(SaleRecord::load(reference)->invoiceState(), SaleRecord::kInvoiceKept);
    QCOMPARE(InvoiceHiveStorage().rows().size(), 1);
    QCOMPARE(madeFor(reference), 0);
  }

  // A checkout whose sale the list wrote meanwhile (its copy is behind the row): the next card is asked on the sale
  // as it stands, never refused as a full disk; a sale settled there is named as settled, and nothing is charged.
  void aCheckoutBehindItsRowGoesOn() {
    openCheckout(7.41);
    confirmCard("Debit", 4.0);
    const QString reference = state().clientReference;
    QVERIFY(SaleRecord::load(reference)->save()); // the list notes the sale again
    QVERIFY(!state().sale().isCurrent());
    confirmCard("Credit Card", 3.41);
    QVERIFY2(!m_toasts.hasTitle("Card Payment Not Started"), qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(terminalRequestsOf("Sale", 341), 1);
    QCOMPARE(SaleRecord::load(reference)->cardCents(), 741);
    tender();
    QVERIFY2(state().isOrderCompleted, qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(madeFor(reference), 1);
    m_state.reset();

    // Settled on the list meanwhile (its card handed back): named as settled, nothing charged.
    openCheckout(7.41);
    confirmCard("Debit", 4.0);
    const QString settled = state().clientReference;
    {
      CardApprovalsState list;
      list.reload();
      QVERIFY(list.refundCard(settled));
      QTRY_VERIFY_WITH_TIMEOUT(!list.refunding, 15000);
    }
    QVERIFY(!SaleRecord::load(settled));
    m_toasts.clear();
    state().select(indexOf(state(), "Credit Card"));
    QCoro::waitFor(state().confirm(3.41));
    QVERIFY2(m_toasts.has(checkout_words::changedElsewhere(SaleRecord(settled), false), "Card Payment Not Started"),
             qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(terminalRequestsOf("Sale", 341), 1);
  }

  // A revision is never given twice: a copy of a row that went never matches the row made again under the same
  // reference, however many writes each took.
  void aRowMadeAgainIsNeverAnOldCopys() {
    const QString ref = QStringLiteral("sale-made-again");
    SaleRecord first(ref);
    QVERIFY(first.beginPost(map(invoiceBody(3.00, "Cash"))));
    const SaleRecord old = first;
    QVERIFY(first.noteRefused(QStringLiteral("Unknown customer"), true));
    QVERIFY(first.finish(QStringLiteral("refused")));
    SaleRecord again(ref);
    QVERIFY(again.beginPost(map(invoiceBody(3.00, "Cash"))));
    SaleRecord late = old;
    QVERIFY(!late.isCurrent());
    QVERIFY(!late.noteMade(map(Json{{"name", "INV-9"}, {"id", "INV-9"}})));
    QVERIFY(late.movedOn());
    QCOMPARE(json::str(stored(ref), "invoice_state"), QStringLiteral("sent"));
    QVERIFY(again.noteRefused(QStringLiteral("Unknown customer"), true));
    QVERIFY(again.finish(QStringLiteral("refused")));
  }

  // The leave question names each card and what the page shows left to pay, with the cash keyed besides.
  void theLeaveQuestionNamesEachCardAndWhatIsLeft() {
    openCheckout(9.41);
    confirmCard("Debit", 4.0);
    confirmCard("Credit Card", 2.0);
    confirm("Cash", 1.0);
    QCOMPARE(state().amountToPayCents(), 241);
    const QString q = state().leaveQuestion();
    QVERIFY2(q.startsWith("The card payments Debit $4.00 and Credit Card $2.00 approved on the terminal are kept on this"
                          " terminal with this sale."),
             qPrintable(q));
    QVERIFY2(q.contains("$2.41 is left to pay here, with $1.00 keyed besides the cards and not tendered."), qPrintable(q));
    QVERIFY2(q.contains("the $3.41 left (the keyed amount included) is taken there."), qPrintable(q));
    QVERIFY2(!q.contains("$6.00"), qPrintable(q));
  }

  void twoListsAskOnce() {
    openCheckout(7.41);
    confirm("Cash", 7.41);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Service Unavailable"}}, 0, 1, 503));
    tender();
    const QString reference = state().clientReference;
    m_state.reset();
    QVERIFY(SaleRecord::load(reference)->invoiceUnknown());
    const qsizetype posts = postsTo("/api/invoices").size();
    CardApprovalsState first, second;
    QCoro::Task<void> a = first.lookUp();
    QCoro::Task<void> b = second.lookUp();
    QCoro::waitFor(std::move(a));
    QCoro::waitFor(std::move(b));
    QCOMPARE(postsTo("/api/invoices").size(), posts + 1);
    QCOMPARE(madeFor(reference), 1);
    QVERIFY(first.sales.isEmpty() && second.sales.isEmpty());
    QVERIFY(!SaleRecord::load(reference));
  }

  // ---- the money balances at every exit of a sale
private:
  qint64 m_unanswered = 0; // card requests the peer was told never to answer, in cents

  // Cents of the approved card payments at the terminal peer, less its approved refunds (the peer declines an
  // amount ending in .51, and never answers a request it was silenced for).
  qint64 netCardCents() const {
    qint64 net = -m_unanswered;
    for (const FakeTerminal::Exchange &ex : m_terminal.journal()) {
      const Json &data = json::at(ex.request, "data");
      const QString command = json::str(data, "command");
      const Json &txn = json::at(json::at(data, "data"), "transaction");
      QString amount = json::str(txn, "baseAmount");
      if (amount.isEmpty()) amount = json::str(txn, "totalAmount");
      if (amount.endsWith(QLatin1String(".51"))) continue;
      const qint64 cents = money::toCents(amount.toDouble());
      if (command == QLatin1String("Sale")) net += cents;
      else if (command == QLatin1String("Refund")) net -= cents;
    }
    return net;
  }
  // The back office's invoice of a sale's reference (null when it holds none; a failure when more than one).
  Json bookedInvoice(const QString &reference) {
    Json found;
    const Json invoices = json::at(m_office.state(), "invoices");
    if (invoices.is_array())
      for (const Json &inv : invoices)
        if (json::str(inv, "client_reference") == reference) {
          if (!found.is_null()) return Json("twice");
          found = inv;
        }
    return found;
  }
  // "Cash 37.57 + Debit 10.00" of a booked invoice's payments, in order.
  static QString paymentsOf(const Json &invoice) {
    QStringList parts;
    for (const Json &p : json::at(invoice, "payments"))
      parts << json::str(p, "mode_of_payment") + QLatin1Char(' ') +
                   money::centsText(record::readCents(json::at(p, "amount"), "amount").value_or(-1));
    return parts.join(QStringLiteral(" + "));
  }
  // The list as the Invoice page shows it (after asking the back office).
  std::optional<CardApprovalListing> listed(const QString &reference) {
    CardApprovalsState list;
    QCoro::waitFor(list.lookUp());
    for (const CardApprovalListing &l : list.sales)
      if (l.clientReference == reference) return l;
    return std::nullopt;
  }
  // The list refunds the sale's cards (each answered by the peer), then hands its cash back when it holds some.
  void handBackThroughTheList(const QString &reference) {
    for (int tries = 0; tries < 4; ++tries) {
      CardApprovalsState list;
      list.reload();
      if (!list.refundCard(reference)) break;
      QTRY_VERIFY_WITH_TIMEOUT(!list.refunding, 15000);
    }
    if (const std::optional<SaleRecord> left = SaleRecord::load(reference); left && left->canHandBackCash()) {
      CardApprovalsState list;
      list.reload();
      QVERIFY(list.answerCash(reference, false));
    }
  }
  void continueAndPayCash() {
    m_state = std::make_unique<CheckoutState>(true);
    QCoro::waitFor(m_state->open());
    QVERIFY(state().continuesKeptSale());
    const qint64 left = state().amountToPayCents();
    if (left > 0) confirm("Cash", double(left) / 100.0);
    tender();
    QVERIFY2(state().isOrderCompleted, qPrintable(m_toasts.messages().join(" | ")));
    QVERIFY(waitForSaleResult(m_nav));
  }

  // Each row is an order of cashier taps that goes wrong somewhere (a card declined or unclear after one
  // approved, cash keyed and never tendered, a line removed after a payment, a payment list that lacks the card's
  // mode, a restart). It ends, at the card terminal peer and on the local back office, either with one invoice
  // whose payments are exactly the money taken and add up to its paid amount and grand total, or with no invoice
  // and every card payment handed back; the list never offers to post a sale its payments do not cover.
private Q_SLOTS:
  void moneyBalancesAtEveryExit_data() {
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("booked"); // the invoice's payments; "" none (every payment handed back)
    QTest::newRow("second card declined, keep, cash") << "declined,keep,cash" << "Cash 37.57 + Debit 10.00";
    QTest::newRow("second card declined, clear, hand back") << "declined,clear,handback" << "";
    QTest::newRow("second card unclear, did not go through, keep, cash") << "unclear,keep,cash" << "Cash 37.57 + Debit 10.00";
    QTest::newRow("cash keyed, card, clear, cash taken, post") << "cashfirst,clear,taken,post" << "Cash 20.00 + Debit 27.57";
    QTest::newRow("cash keyed, card, clear, cash not taken, hand back") << "cashfirst,clear,nottaken,handback" << "";
    QTest::newRow("card part-paid, clear, hand back") << "part,clear,handback" << "";
    QTest::newRow("card part-paid, restart, hand back") << "part,keep,restart,handback" << "";
    QTest::newRow("card part-paid, keep, cash") << "part,keep,cash" << "Cash 43.57 + Debit 4.00";
    QTest::newRow("split, cash line removed, clear, hand back") << "split,removecash,clear,handback" << "";
    QTest::newRow("card sale refused, keep, list lacks the card's mode") << "refused,keep,nodebit,cash" << "Debit 47.57";
    QTest::newRow("card sale refused, clear, same items again, hand back") << "refused,clear,again,handback" << "";
  }
  void moneyBalancesAtEveryExit() {
    QFETCH(QString, order);
    QFETCH(QString, booked);
    openCheckout(47.57);
    m_unanswered = 0;
    const QString reference = state().clientReference;
    for (const QString &step : order.split(QLatin1Char(','))) {
      if (step == QLatin1String("declined")) {
        confirmCard("Debit", 10.0);
        confirmCard("Credit Card", 10.51); // declined by the peer
        QCOMPARE(state().amountToPayCents(), 3757);
      } else if (step == QLatin1String("unclear")) {
        confirmCard("Debit", 10.0);
        PaymentTerminalExchange::setTimeouts(std::chrono::seconds(10), std::chrono::milliseconds(300));
        m_terminal.script({B::Silence});
        state().select(indexOf(state(), "Credit Card"));
        QCoro::waitFor(state().confirm(10.0));
        QTRY_VERIFY_WITH_TIMEOUT(state().awaitingTerminalAnswer, 15000);
        PaymentTerminalExchange::resetTimeouts();
        m_unanswered += 1000;
        state().answerTerminalQuestion(false);
        QCOMPARE(state().amountToPayCents(), 3757);
      } else if (step == QLatin1String("cashfirst")) {
        confirm("Cash", 20.0);
        confirmCard("Debit", 27.57);
      } else if (step == QLatin1String("part")) {
        confirmCard("Debit", 4.0);
        QCOMPARE(state().amountToPayCents(), 4357);
        QVERIFY2(state().leaveQuestion().contains(QStringLiteral("$43.57 is left to pay")), qPrintable(state().leaveQuestion()));
      } else if (step == QLatin1String("split")) {
        confirm("Cash", 3.0);
        confirmCard("Debit", 44.57);
      } else if (step == QLatin1String("removecash")) {
        state().removePayment(indexOf(state(), "Cash"));
        QCOMPARE(state().amountToPayCents(), 300);
      } else if (step == QLatin1String("refused")) {
        confirmCard("Debit", 47.57);
        m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Unknown customer"}}, 0, 1, 422));
        tender();
        QVERIFY(!state().isOrderCompleted);
      } else if (step == QLatin1String("keep") || step == QLatin1String("clear")) {
        QVERIFY(QCoro::waitFor(state().leave(step == QLatin1String("keep") ? CheckoutState::LeaveChoice::KeepCart
                                                                           : CheckoutState::LeaveChoice::ClearCart)));
        m_state.reset();
        // Whatever was asked or keyed, the list counts only what was taken, and posts only a sale it covers.
        const std::optional<CardApprovalListing> l = listed(reference);
        QVERIFY(l);
        QVERIFY(l->takenCents <= l->saleCents);
        // A refusal stands: a refused sale is not posted from the list (its cart may be tendered again).
        QCOMPARE(l->mayPost, l->takenCents == l->saleCents && l->invoiceState != SaleRecord::kInvoiceRefused);
        for (const SalePaymentLine &p : l->payments) QVERIFY2(p.modeName != QLatin1String("Credit Card"), "a card never taken is listed");
      } else if (step == QLatin1String("restart")) {
        m_state.reset();
        m_sale->onSignOut();
        QVERIFY(!SaleRecord::load(reference)->canPost());
      } else if (step == QLatin1String("taken") || step == QLatin1String("nottaken")) {
        const std::optional<CardApprovalListing> l = listed(reference);
        QVERIFY(l && l->asksCash && !l->mayPost);
        CardApprovalsState list;
        list.reload();
        QVERIFY(list.answerCash(reference, step == QLatin1String("taken")));
      } else if (step == QLatin1String("post")) {
        CardApprovalsState list;
        list.reload();
        QVERIFY(QCoro::waitFor(list.postSale(reference)));
        QTRY_VERIFY_WITH_TIMEOUT(!Get::find<InvoiceSyncController>()->isSyncing.value(), 15000);
        QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
      } else if (step == QLatin1String("handback")) {
        handBackThroughTheList(reference);
      } else if (step == QLatin1String("cash")) {
        continueAndPayCash();
      } else if (step == QLatin1String("nodebit")) {
        m_office.clearOverrides();
        quietPromotionsAndTaxes(m_office);
        m_office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile",
                             reply(Json{{"statusCode", 200}, {"message", "Success"},
                                        {"result", Json::array({Json{{"id", "MOP-CASH"}, {"name", "Cash"}, {"type", "Cash"}, {"enabled", 1}}})}}));
        m_state = std::make_unique<CheckoutState>(true);
        QCoro::waitFor(m_state->open());
        // The card's paid line is there, by its own mode, though the list no longer names it.
        const int debit = indexOf(state(), "Debit");
        QVERIFY(debit >= 0 && state().isLocked(debit));
        QCOMPARE(state().amountToPayCents(), 0);
        m_state.reset();
      } else if (step == QLatin1String("again")) {
        // The same items rung again: the sale screen names the sale that waits with its money, and so does the
        // checkout before any card is asked.
        loadCart(oneLineCart(47.57));
        QVERIFY2(m_sale->paidNote().contains(QStringLiteral("the sale of $47.57 (Debit $47.57)")), qPrintable(m_sale->paidNote()));
        m_toasts.clear();
        m_state = std::make_unique<CheckoutState>(true);
        QCoro::waitFor(m_state->open());
        QVERIFY2(m_toasts.hasTitle(QStringLiteral("Unfinished Sale")), qPrintable(m_toasts.messages().join(" | ")));
        m_state.reset();
        QCoro::waitFor(m_sale->deleteCArt(nullptr));
      }
    }
    settle();
    const Json invoice = bookedInvoice(reference);
    QVERIFY2(!invoice.is_string(), "the sale was booked twice");
    if (booked.isEmpty()) {
      QVERIFY2(invoice.is_null(), "a sale handed back was booked");
      QCOMPARE(netCardCents(), 0);
      QVERIFY(!SaleRecord::load(reference));
    } else {
      QVERIFY2(invoice.is_object(), "the sale was not booked");
      QCOMPARE(paymentsOf(invoice), booked);
      qint64 sum = 0, cards = 0;
      for (const Json &p : invoice["payments"]) {
        const qint64 c = record::readCents(p["amount"], "amount").value_or(0);
        sum += c;
        if (json::str(p, "mode_of_payment") != QLatin1String("Cash")) cards += c;
      }
      QCOMPARE(record::readCents(invoice["paid_amount"], "paid_amount").value_or(-1), sum);
      QCOMPARE(record::readCents(invoice["grand_total"], "grand_total").value_or(-1), sum);
      // The card money on the invoice is the money the peer approved and kept.
      QCOMPARE(netCardCents(), cards);
    }
    QCOMPARE(SaleRecord::waitingCount(), 0);
  }
};

QTEST_MAIN(TestSaleRecord)
#include "test_sale_record.moc"
