// Card charges under faults, against the local back office over HTTPS (its control port), the project's card
// terminal peer on a loopback TCP port and the invoice store's SQLite file. Every row is counted in three
// places: the invoices the back office made, the rows of the invoice store (invoices and card approvals), and
// the requests in the terminal's journal.
//
//   approval, 503, SIGKILL, restart  one charge; the payment is listed at start-up; posted once or refunded once
//   close / other ids, then Enter    one terminal request until the cashier answers
//   malformed 200 to the invoice     the sale kept; one invoice after the upload
//   invoice or card record booked, reply held, SIGKILL   asked first: the card recorded once, never refunded
//   card record failing, "← Checkout", checkout again     one Sale, one invoice, one record
#include "app/components/invoices/card_approvals_dialog.h"
#include "app/components/modal_dialog.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/order_controller/card_approvals_state.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_payment_state.h"
#include "app/pages/invoice_screen/invoice_list_screen.h"
#include "app/pages/sales_screen/product_details/checkout_screen.h"
#include "core/json.h"
#include "core/money.h"
#include "support/child_process.h"
#include "support/sale_builders.h"
#include "support/sale_suite.h"
#include "support/screenshots.h"
#include "support/waits.h"
#include "support/wait_task.h"
#include "support/process_guard.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/sale_record.h"
#include "utils/app_paths.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/repository/payment_terminal_exchange.h"
#include "utils/repository/checkout_repository.h"
#include "utils/network_http/network_http.h"
#include "app/model/order_model/checkout_records.h"
#include "app/model/common/record_fields.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <QTemporaryDir>
#include <functional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <csignal>

using B = FakeTerminal::Behaviour;

namespace {

using office::reply;
using sale_builders::parse;

int indexOf(const CheckoutState &s, const char *name) { return sale_builders::paymentIndex(s, name); }

// A data folder that fills up: a 12 MB tmpfs mounted on a temporary folder, filled by a file to its last byte.
// Where no tmpfs can be mounted (no privilege), the process's file size limit stands in for the full disk: every
// write that grows a file fails with EFBIG (SIGXFSZ ignored), as a full disk fails it with ENOSPC.
class FullDisk {
public:
  FullDisk() {
    m_mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                            QStringLiteral("size=12m"), QStringLiteral("tmpfs"), m_dir.path()}) == 0;
    if (!m_mounted) qWarning() << "no tmpfs could be mounted: the file size limit fills the disk instead";
  }
  ~FullDisk() {
    free();
    if (m_mounted) QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
  }
  QString folder() const { return m_dir.path(); }
  bool mounted() const { return m_mounted; }
  void fill() {
    if (!m_mounted) {
      std::signal(SIGXFSZ, SIG_IGN);
      getrlimit(RLIMIT_FSIZE, &m_limit);
      rlimit none = m_limit;
      none.rlim_cur = 0;
      setrlimit(RLIMIT_FSIZE, &none);
      m_full = true;
      return;
    }
    QFile f(m_dir.path() + QStringLiteral("/filler"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    for (int chunk : {1 << 20, 4096, 1})
      while (f.write(QByteArray(chunk, 'x')) == chunk) {}
    m_full = true;
  }
  void free() {
    if (!m_full) return;
    m_full = false;
    if (!m_mounted) setrlimit(RLIMIT_FSIZE, &m_limit);
    else QFile::remove(m_dir.path() + QStringLiteral("/filler"));
  }

private:
  QTemporaryDir m_dir;
  bool m_mounted = false;
  bool m_full = false;
  rlimit m_limit{};
};

} // namespace

class TestFaultCards : public QObject, public SaleSuite {
  Q_OBJECT

  // How many invoices the back office made for this client reference.
  int madeOnBackOffice(const QString &reference) {
    int n = 0;
    const Json invoices = json::at(m_office.state(), "invoices");
    if (invoices.is_array())
      for (const Json &inv : invoices) n += json::str(inv, "client_reference") == reference;
    return n;
  }
  int postsOf(const char *pathEnd) { return int(postsTo(pathEnd).size()); }
  // The back office's name of the invoice made for this client reference ("" when none).
  QString backOfficeName(const QString &reference) {
    const Json invoices = json::at(m_office.state(), "invoices");
    if (invoices.is_array())
      for (const Json &inv : invoices)
        if (json::str(inv, "client_reference") == reference) return json::str(inv, "name");
    return QString();
  }
  // The invoice names on the list's page in view.
  static QStringList shownNames(InvoiceListScreen *list) {
    QStringList out;
    for (int r = 0; r < list->tableModel()->rowCount(); ++r) out << list->tableModel()->nameAt(r);
    return out;
  }
  static int storedInvoices() { return int(InvoiceHiveStorage().rows().size()); }
  // The sales listed with their cards (a sale whose only step is a request of unknown outcome is listed by it).
  static int storedApprovals() { return int(SaleRecord::waiting().sales.size()); }

  void setCart(double price) { loadCart(oneLineCart(price)); }

  // Runs a card sale in a child process up to `step` (see card_child) and kills it with SIGKILL (no exit handler,
  // no chance to tidy up) once it printed `until` and `ready` holds. Returns what it printed.
  QByteArray runChildTo(double price, const char *step, const char *until,
                        const std::function<bool()> &ready = [] { return true; }) {
    dataStorages().flush(); // the child reads the warehouse and the session from disk
    const KilledChild child = runThenKill(
        QStringLiteral(CARD_CHILD), {m_stores.folder(), m_office.stateDir(), QString::number(price, 'f', 2), QString::fromLatin1(step)},
        [&](const QByteArray &out) {
          return (out.contains(until) && ready()) || out.contains("FAILED") || out.contains("REFUSED");
        });
    if (!child.reached) qWarning().noquote() << "card child did not reach" << until << "and said:" << child.out;
    return child.out;
  }

  // Runs a card sale in a child process that answers the invoice POST with `status` (nothing made) and is killed
  // once its tender returned. Returns the sale's client reference (from the back office's journal).
  QString chargeThenKill(double price, int status = 503) {
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Service Unavailable"}}, 0, 1, status));
    const QByteArray out = runChildTo(price, "tender", "TENDERED");
    if (!out.contains("APPROVED") || !out.contains("TENDERED")) {
      qWarning().noquote() << "card child said:" << out;
      return QString();
    }
    const Json posts = postsTo("/api/invoices");
    return posts.empty() ? QString() : json::str(posts[0], "client_reference");
  }

  static QList<CardRequest> journal() { return InvoiceHiveStorage().cardRequests(); }

  // The records the back office holds for the invoice of this name.
  int recordsOn(const QString &invoice) {
    int n = 0;
    const Json st = m_office.state();
    if (st["paymentTransactions"].is_array())
      for (const Json &t : st["paymentTransactions"]) n += json::str(t, "invoice") == invoice;
    return n;
  }
  // The client reference of the first invoice POST in the journal ("" when none).
  QString postedReference() {
    const Json posts = postsTo("/api/invoices");
    return posts.empty() ? QString() : json::str(posts[0], "client_reference");
  }
  // The route runs (what it books stays) and its reply is held at the back office: it never comes before the
  // kill, however long the machine takes to get there.
  static RouteOverride heldReply() {
    RouteOverride o;
    o.hold = true;
    return o;
  }
  // The dialog of the Invoice page as sign-in opens it, once it has asked the back office.
  static CardApprovalsDialog *openApprovalsDialog(QWidget *window) {
    auto *dialog = new CardApprovalsDialog(window);
    dialog->show();
    if (!QTest::qWaitFor([dialog] { return !dialog->state()->asking; }, 15000)) qWarning() << "the dialog is still asking";
    return dialog;
  }
  static QString invoiceText(CardApprovalsDialog *dialog) {
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("approvalInvoice"));
    return label ? label->text() : QString();
  }

  // The cash in every drawer of the back office (what its expected amounts follow).
  double drawersCash() {
    double sum = 0;
    const Json st = m_office.state();
    if (st.contains("drawers") && st["drawers"].is_array())
      for (const Json &dr : st["drawers"]) sum += dr.value("totalCashAmount", 0.0);
    return sum;
  }
  // The payments the back office booked on the invoice made for this client reference.
  size_t paymentsBooked(const QString &reference) {
    const Json invoices = json::at(m_office.state(), "invoices");
    if (invoices.is_array())
      for (const Json &inv : invoices)
        if (json::str(inv, "client_reference") == reference) return json::at(inv, "payments").size();
    return 0;
  }
  // The money the card-terminal peer took: the amount of each Sale request it received that went through
  // (`salesWentThrough`: approved by it, or so the cashier answered where it never said) less each Refund request
  // (every refund here is approved).
  qint64 peerTakenCents(bool salesWentThrough) const {
    qint64 cents = 0;
    for (const FakeTerminal::Exchange &ex : m_terminal.journal()) {
      const Json data = json::at(ex.request, "data");
      const QString command = json::str(data, "command");
      // A Sale asks for its "baseAmount" (the fake peer adds no tip here), a Refund for its "totalAmount".
      const Json &transaction = json::at(json::at(data, "data"), "transaction");
      const char *key = command == QLatin1String("Sale") ? "baseAmount" : "totalAmount";
      const qint64 amount = record::readCents(json::at(transaction, key), key).value_or(0);
      if (command == QLatin1String("Sale") && salesWentThrough) cents += amount;
      else if (command == QLatin1String("Refund")) cents -= amount;
    }
    return cents;
  }
  // What is out of balance between the back office's books for this client reference and the money the card
  // peer took ("" when nothing): with money taken, one invoice whose payments (card payments only: these sales
  // take no cash) add up to it, and whose "paid_amount" and "grand_total" equal them; with none taken, no invoice.
  QString booksDisagree(const QString &reference, qint64 peerCents) {
    QList<Json> made;
    const Json invoices = json::at(m_office.state(), "invoices");
    if (invoices.is_array())
      for (const Json &inv : invoices)
        if (json::str(inv, "client_reference") == reference) made.append(inv);
    if (peerCents == 0)
      return made.isEmpty() ? QString() : QStringLiteral("the peer took nothing, yet %1 invoice(s) were booked").arg(made.size());
    if (made.size() != 1) return QStringLiteral("the peer took %1 cents; %2 invoice(s) were booked").arg(peerCents).arg(made.size());
    const Json &inv = made.first();
    qint64 payments = 0;
    for (const Json &p : json::at(inv, "payments")) {
      if (json::str(p, "mode_of_payment") == QLatin1String("Cash")) return QStringLiteral("a cash payment was booked on a card sale");
      payments += record::readCents(json::at(p, "amount"), "amount").value_or(0);
    }
    const qint64 paid = record::readCents(json::at(inv, "paid_amount"), "paid_amount").value_or(-1);
    const qint64 grand = record::readCents(json::at(inv, "grand_total"), "grand_total").value_or(-1);
    if (payments != peerCents || paid != payments || grand != payments)
      return QStringLiteral("the peer took %1 cents; the invoice's payments add up to %2, its paid_amount is %3, its"
                            " grand_total %4")
          .arg(peerCents)
          .arg(payments)
          .arg(paid)
          .arg(grand);
    return QString();
  }
  // The books of this reference agree with the card peer's money.
  void checkBooks(const QString &reference, bool salesWentThrough) {
    const QString why = booksDisagree(reference, peerTakenCents(salesWentThrough));
    QVERIFY2(why.isEmpty(), qPrintable(why));
  }

  // Runs a cash sale in a child process up to `step` and kills it once it printed `until` and `ready` holds.
  QByteArray runCashChildTo(double price, const char *step, const char *until, const std::function<bool()> &ready) {
    return runChildTo(price, step, until, ready);
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSuite({.drawer = true, .quickSettle = true});
    QVERIFY2(why.isEmpty(), qPrintable(why));
  }
  void init() {
    startCase();
    quietPromotionsAndTaxes(m_office);
    forgetKeptSales();
  }
  void cleanup() { endCase(); }
  void cleanupTestCase() { stopSuite(); }

  // ---- approval, 503, SIGKILL, restart: one charge, listed at start-up, then posted once or refunded once
  void approvalThen503ThenKillThenRestart_data() {
    QTest::addColumn<bool>("post");
    QTest::addColumn<int>("status"); // the invoice POST's answer
    // 503 may come after the invoice was made: the card is not refunded while the back office may hold it.
    QTest::newRow("posted") << true << 503;
    // 422 made nothing: the back office holds no invoice of the sale, and the card may be refunded.
    QTest::newRow("refunded") << false << 422;
  }
  void approvalThen503ThenKillThenRestart() {
    QFETCH(bool, post);
    QFETCH(int, status);
    const QString reference = chargeThenKill(7.41, status);
    QVERIFY(!reference.isEmpty());
    QCOMPARE(terminalRequests("Sale"), 1);
    QCOMPARE(postsOf("/api/invoices"), 1);
    QCOMPARE(madeOnBackOffice(reference), 0);

    // The restart: the charge is on disk, and the Invoice page lists it at once.
    QCOMPARE(storedApprovals(), 1);
    QCOMPARE(storedInvoices(), 0);
    const SaleRecord kept = SaleRecord::unfinished().first();
    QCOMPARE(kept.clientReference(), reference);
    QCOMPARE(kept.cardCents(), 741);
    QCOMPARE(kept.listing().cards[0].cardSuffix, QStringLiteral("4321"));
    QCOMPARE(json::str(Json(RecordStore::box("sales").get(reference))["cards"][0], "terminal_reference"), QStringLiteral("987654"));
    QVERIFY(Json(kept.invoice())["items"].size() == 1);
    // Nothing of the card beyond its last four digits is on disk.
    QFile db(RecordStore::path());
    QVERIFY(db.open(QIODevice::ReadOnly));
    QByteArray bytes = db.readAll();
    QFile wal(RecordStore::path() + QStringLiteral("-wal"));
    if (wal.open(QIODevice::ReadOnly)) bytes += wal.readAll();
    QVERIFY(bytes.contains("4321"));
    QVERIFY(!bytes.contains("12/27"));

    CardApprovalsBanner banner;
    QCOMPARE(banner.count(), 1);
    QCOMPARE(banner.text(), QStringLiteral("1 unfinished sale"));

    CardApprovalsState listing;
    listing.reload();
    QCOMPARE(listing.sales.size(), 1);
    QCOMPARE(CardApprovalsState::canRefund(listing.sales[0]), !post);
    QCOMPARE(listing.sales[0].invoiceUnknown(), post);
    if (post) {
      QVERIFY(!listing.refundCard(reference));
      QVERIFY(QCoro::waitFor(listing.postSale(reference)));
      QTRY_VERIFY_WITH_TIMEOUT(!Get::find<InvoiceSyncController>()->isSyncing.value(), 15000);
      QCOMPARE(madeOnBackOffice(reference), 1);
      QCOMPARE(postsOf("/transaction"), 1);
      // Posting again, or another upload run, makes nothing more.
      QVERIFY(!QCoro::waitFor(listing.postSale(reference)));
      QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
      QCOMPARE(madeOnBackOffice(reference), 1);
      QCOMPARE(terminalRequests("Refund"), 0);
    } else {
      QVERIFY(listing.refundCard(reference));
      QVERIFY(!listing.refundCard(reference)); // one refund at a time, and only once
      QTRY_VERIFY_WITH_TIMEOUT(!listing.refunding, 10000);
      QCOMPARE(terminalRequests("Refund"), 1);
      const Json sent = m_terminal.journal().last().request["data"]["data"]["transaction"];
      QCOMPARE(sent["totalAmount"], "7.41");
      QCOMPARE(sent["referenceNumber"], 987654);
      QCOMPARE(madeOnBackOffice(reference), 0);
    }
    QCOMPARE(terminalRequests("Sale"), 1);
    QCOMPARE(storedApprovals(), 0);
    QCOMPARE(storedInvoices(), 0);
    banner.recount();
    QCOMPARE(banner.count(), 0);
    // Posted: the invoice holds the card's money as paid; refunded: the card got it all back and nothing is booked.
    checkBooks(reference, true);
  }

  // ---- killed at each step of a card sale, then restarted and answered: every charge once and on record
  void killedAtEachStep_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<FakeTerminal::Behaviour>("behaviour");
    QTest::addColumn<int>("saleRequests");  // Sale requests the terminal received
    QTest::addColumn<QString>("leftState"); // the request's row after the restart
    QTest::addColumn<bool>("wentThrough");  // the cashier's answer (what the terminal shows)
    QTest::newRow("row written, request not yet sent") << "unsent" << B::Approve << 0 << "sent" << false;
    QTest::newRow("silent wait, it went through") << "waiting" << B::Silence << 1 << "sent" << true;
    QTest::newRow("silent wait, it did not") << "waiting" << B::Silence << 1 << "sent" << false;
    QTest::newRow("question open, it went through") << "question" << B::WrongIds << 1 << "unclear" << true;
    QTest::newRow("question open, it did not") << "question" << B::Close << 1 << "unclear" << false;
    QTest::newRow("approved, before the invoice") << "approved" << B::Approve << 1 << "approved" << true;
  }
  void killedAtEachStep() {
    QFETCH(QString, step);
    QFETCH(FakeTerminal::Behaviour, behaviour);
    QFETCH(int, saleRequests);
    QFETCH(QString, leftState);
    QFETCH(bool, wentThrough);
    m_terminal.script({behaviour});
    const char *until = step == QLatin1String("question") ? "QUESTION" : step == QLatin1String("approved") ? "APPROVED" : "WAITING";
    // During the silent wait the child is killed once the terminal holds its request.
    const QByteArray out = runChildTo(7.41, qPrintable(step), until, [&] { return terminalRequests("Sale") == saleRequests; });
    QVERIFY2(out.contains(until), out.constData());
    QCOMPARE(terminalRequests("Sale"), saleRequests);
    QCOMPARE(postsOf("/api/invoices"), 0);

    // The restart: the request is on disk, written before it went out.
    const QList<CardRequest> rows = journal();
    QCOMPARE(rows.size(), qsizetype(1));
    const CardRequest row = rows.first();
    QCOMPARE(row.state, leftState);
    QCOMPARE(row.kind, QStringLiteral("Sale"));
    QCOMPARE(row.amountCents, 741);
    QCOMPARE(row.modeName, QStringLiteral("Debit"));
    QVERIFY(row.sentAt.isValid());
    QCOMPARE(Json(row.document)["items"].size(), size_t(1));
    const QString reference = row.clientReference;
    const bool approved = leftState == QLatin1String("approved");
    QCOMPARE(storedApprovals(), approved ? 1 : 0);
    CardApprovalsBanner banner;
    QCOMPARE(banner.count(), 1);
    CardApprovalsState listing;
    listing.reload();
    QCOMPARE(listing.unknown.size(), approved ? 0 : 1);
    QCOMPARE(listing.sales.size(), approved ? 1 : 0);

    if (!approved) {
      // The Invoice page's list asks about it; only a tap answers.
      QWidget window;
      window.resize(1280, 720);
      window.show();
      auto *dialog = new CardApprovalsDialog(&window);
      dialog->show();
      QPushButton *yes = dialog->unknownWentThroughButton(0);
      QVERIFY(yes && dialog->unknownDidNotGoThroughButton(0));
      QVERIFY(dialog->findChildren<QLabel *>().size() > 0);
      bool titled = false;
      for (QLabel *l : dialog->findChildren<QLabel *>()) titled |= l->text() == CardApprovalsState::unknownTitle();
      QVERIFY(titled);
      QCOMPARE(yes->focusPolicy(), Qt::NoFocus);
      for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(yes, k);
      settle();
      QCOMPARE(journal().first().state, leftState);
      delete dialog;
    }
    // The restarted terminal's cart is no sale's: whatever the old sale comes to, this cart is left as it is.
    setCart(7.41);
    QCOMPARE(m_sale->activeCartItems.value().size(), qsizetype(1));
    // The cashier's answer, tapped twice.
    if (approved) {
      QVERIFY(QCoro::waitFor(listing.postSale(reference)));
      QVERIFY(!QCoro::waitFor(listing.postSale(reference)));
    } else {
      QVERIFY(QCoro::waitFor(listing.answerUnknown(row.key, wentThrough)));
      QVERIFY(!QCoro::waitFor(listing.answerUnknown(row.key, wentThrough)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!Get::find<InvoiceSyncController>()->isSyncing.value(), 15000);
    QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
    QCOMPARE(madeOnBackOffice(reference), wentThrough ? 1 : 0);
    QCOMPARE(postsOf("/transaction"), wentThrough ? 1 : 0);
    QCOMPARE(m_sale->activeCartItems.value().size(), qsizetype(1));
    QCOMPARE(terminalRequests("Sale"), saleRequests);
    QCOMPARE(terminalRequests("Refund"), 0);
    QCOMPARE(storedApprovals(), 0);
    QCOMPARE(storedInvoices(), 0);
    // The row stays, with its outcome and time.
    const CardRequest after = journal().first();
    QCOMPARE(after.state, wentThrough ? QStringLiteral("settled") : QStringLiteral("declined"));
    QVERIFY(after.answeredAt.isValid());
    if (!wentThrough) QCOMPARE(after.outcome, QStringLiteral("did not go through"));
    listing.reload();
    QVERIFY(listing.unknown.isEmpty() && listing.sales.isEmpty());
    banner.recount();
    QCOMPARE(banner.count(), 0);
    // What went through at the terminal is what the invoice holds as paid; what did not is booked nowhere.
    checkBooks(reference, wentThrough);
  }

  // ---- a cash sale killed at each step of its invoice POST, then restarted and signed in: the sale is on disk
  // from before the POST, the list asks the back office by sending the same invoice again, and the back office
  // holds it once, with its one payment, and the drawer's expected cash is the cash taken
  void cashSaleKilledAtEachStep_data() {
    QTest::addColumn<QString>("step");
    // 0 none, 1 held unbooked, 2 booked and held, 3 503 unbooked, 4 booked then 503, 5 held and never booked
    QTest::addColumn<int>("override");
    QTest::addColumn<bool>("madeBefore"); // the back office made it before the kill
    QTest::addColumn<QString>("refusal"); // the back office's 422 to the re-send after the restart ("": none)
    QTest::newRow("before the POST") << "cash-ready" << 0 << false << QString();
    QTest::newRow("POST in flight, not booked yet") << "cash" << 1 << false << QString();
    QTest::newRow("POST in flight, booked, reply lost") << "cash" << 2 << true << QString();
    QTest::newRow("after a 503, nothing made") << "cash" << 3 << false << QString();
    QTest::newRow("after a 503, made") << "cash" << 4 << true << QString();
    QTest::newRow("POST in flight, not booked, re-send refused") << "cash" << 5 << false << QStringLiteral("Item out of stock");
  }
  void cashSaleKilledAtEachStep() {
    QFETCH(QString, step);
    QFETCH(int, override);
    QFETCH(bool, madeBefore);
    QFETCH(QString, refusal);
    const double cashBefore = drawersCash();
    RouteOverride o;
    o.times = 1;
    if (override == 1) {
      // Its body stands for the route's answer, so the route never runs: nothing is booked while the terminal
      // waits, and the reply waits for a release that never comes.
      o = reply(Json{{"message", "held"}}, 0, 1, 200);
      o.hold = true;
    } else if (override == 2) {
      // The route runs (the invoice is made); its reply is held past the kill.
      o.hold = true;
    } else if (override == 5) {
      // Its body stands for the route's answer, so the route never runs; the reply waits for a release that
      // never comes.
      o = reply(Json{{"message", "held"}}, 0, 1, 200);
      o.hold = true;
    } else if (override >= 3) {
      o = reply(Json{{"message", "Service Unavailable"}}, 0, 1, 503);
      o.runRoute = override == 4;
    }
    if (override) m_office.setOverride("INVOICE", "POST", "invoices", o);
    QString reference;
    const char *until = step == QLatin1String("cash-ready") ? "READY" : override == 3 || override == 4 ? "TENDERED" : "READY";
    const QByteArray out = runCashChildTo(7.41, qPrintable(step), until, [&] {
      if (override == 0 || override == 3 || override == 4) return true;
      reference = postedReference();
      return !reference.isEmpty() && madeOnBackOffice(reference) == (madeBefore ? 1 : 0);
    });
    QVERIFY2(out.contains(until) && !out.contains("FAILED"), out.constData());
    m_office.clearOverrides();
    quietPromotionsAndTaxes(m_office);
    // The re-send is refused, and nothing is booked for it.
    if (!refusal.isEmpty()) m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", refusal.toStdString()}}, 0, 1, 422));
    if (reference.isEmpty()) reference = postedReference();
    if (!reference.isEmpty()) QCOMPARE(madeOnBackOffice(reference), madeBefore ? 1 : 0);
    QCOMPARE(terminalRequests("Sale"), 0);

    // The restart: nothing left the terminal before the POST; from the POST on, the sale is on disk.
    if (step == QLatin1String("cash-ready")) {
      QCOMPARE(postsOf("/api/invoices"), 0);
      QCOMPARE(SaleRecord::waitingCount(), 0);
      // The cashier rings it again: one invoice.
      setCart(7.41);
      CheckoutState state(true);
      QCoro::waitFor(state.open());
      state.select(indexOf(state, "Cash"));
      QCoro::waitFor(state.confirm(7.41));
      QCoro::waitFor(state.confirmTenderDirectly());
      QVERIFY2(state.isOrderCompleted, qPrintable(m_toasts.messages().join(" | ")));
      reference = state.clientReference;
    } else {
      QCOMPARE(SaleRecord::waitingCount(), 1);
      const SaleRecord kept = SaleRecord::unfinished().first();
      QCOMPARE(kept.clientReference(), reference);
      QVERIFY(kept.invoiceUnknown());
      // Its body is the one that went, to be sent again unchanged.
      Json posted = postsTo("/api/invoices")[0];
      posted.erase("client_reference");
      QCOMPARE(Json(kept.invoice()), posted);
      // The banner counts from a page that is not shown: shown, it would open a second list of its own, whose
      // look-up re-sends the sale beside the dialog's.
      QWidget page;
      CardApprovalsBanner banner(&page);
      QCOMPARE(banner.count(), 1);
      QCOMPARE(banner.text(), QStringLiteral("1 unfinished sale"));
      QWidget window;
      window.resize(1280, 720);
      window.show();
      CardApprovalsDialog *dialog = openApprovalsDialog(&window);
      if (!refusal.isEmpty()) {
        // Asked by sending the same invoice again, refused: the cash was taken, so the sale stays listed with the
        // back office's words and the cash to hand back.
        QCOMPARE(postsOf("/api/invoices"), 2);
        QCOMPARE(postsTo("/api/invoices").back(), postsTo("/api/invoices").front());
        QCOMPARE(dialog->state()->sales.size(), 1);
        QCOMPARE(dialog->state()->sales[0].clientReference, reference);
        banner.recount();
        QCOMPARE(banner.count(), 1);
        QVERIFY2(invoiceText(dialog).contains(refusal), qPrintable(invoiceText(dialog)));
        auto *money = dialog->findChild<QLabel *>(QStringLiteral("approvalMoney"));
        QVERIFY(money);
        QVERIFY2(money->text().contains(QStringLiteral("Cash of $7.41 was taken for this sale and is on no invoice")),
                 qPrintable(money->text()));
        QVERIFY(!dialog->refundButton(0)); // no card to refund
        auto *handedBack = dialog->findChild<QPushButton *>(QStringLiteral("approvalCashHandedBack"));
        QVERIFY(handedBack && handedBack->isEnabled());
        handedBack->click();
        // Handed back: the sale is finished, nothing is booked for it and the drawer holds what it held.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->state()->sales.isEmpty(), 15000);
        banner.recount();
        QCOMPARE(banner.count(), 0);
        delete dialog;
        QCOMPARE(SaleRecord::waitingCount(), 0);
        QVERIFY(!SaleRecord::load(reference));
        QCOMPARE(storedInvoices(), 0);
        QCOMPARE(madeOnBackOffice(reference), 0);
        QCOMPARE(postsOf("/api/invoices"), 2);
        QCOMPARE(qRound64(drawersCash() * 100), qRound64(cashBefore * 100));
        return;
      }
      // Asked by sending the same invoice again: made now, or found made; either way finished, once.
      QTRY_VERIFY_WITH_TIMEOUT(dialog->state()->sales.isEmpty(), 15000);
      QCOMPARE(postsTo("/api/invoices").back(), postsTo("/api/invoices").front());
      QVERIFY2(m_toasts.has(madeBefore ? QStringLiteral("The back office holds the invoice ") + backOfficeName(reference) +
                                             QStringLiteral(" of the sale of $7.41 (Cash $7.41): the sale is finished.")
                                       : QStringLiteral("The back office held no invoice of the sale of $7.41 (Cash $7.41): the"
                                                        " terminal posted it just now, once, as invoice ") +
                                             backOfficeName(reference) + QStringLiteral(". The sale is finished."),
                            QStringLiteral("Sale Finished")),
               qPrintable(m_toasts.messages().join(" | ")));
      banner.recount();
      QCOMPARE(banner.count(), 0);
      delete dialog;
    }
    QCOMPARE(madeOnBackOffice(reference), 1);
    QCOMPARE(paymentsBooked(reference), size_t(1));
    QCOMPARE(storedInvoices(), 0);
    QCOMPARE(SaleRecord::waitingCount(), 0);
    QCOMPARE(qRound64(drawersCash() * 100), qRound64(cashBefore * 100) + 741);
  }

  // ---- the data folder full: a card payment that cannot be recorded is not sent; one whose approval cannot be
  // recorded is still on disk as sent, and after the restart the cashier's word posts it once
  void dataFolderFull() {
    FullDisk disk;
    // The record store moves into the small folder (its data folder follows the documents folder).
    const QString documents = appDocumentsDir();
    RecordStore::close();
    QVERIFY(ensurePrivateDir(disk.folder() + QStringLiteral("/app_data")));
    QVERIFY(QFile::copy(documents + QStringLiteral("/app_data/pos_store.sqlite"),
                        disk.folder() + QStringLiteral("/app_data/pos_store.sqlite")));
    setAppDocumentsDir(disk.folder());
    initHive();
    auto back = qScopeGuard([&] {
      disk.free();
      RecordStore::close();
      setAppDocumentsDir(documents);
      initHive();
    });
    QCOMPARE(RecordStore::path(), disk.folder() + QStringLiteral("/app_data/pos_store.sqlite"));
    // The write-ahead log starts empty, so the next write must take space of its own.
    QCOMPARE(sqlite3_wal_checkpoint_v2(RecordStore::handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), SQLITE_OK);
    setCart(7.41);
    QString reference;
    {
      CheckoutState state(true);
      QCoro::waitFor(state.open());
      const int debit = indexOf(state, "Debit");
      state.select(debit);
      disk.fill();
      QCoro::waitFor(state.confirm(7.41));
      QVERIFY(m_toasts.has(qPrintable(CheckoutState::cardNotStartedText())));
      // No exchange was started, so no request can reach the terminal later.
      QVERIFY(!state.exchangeRunning);
      QVERIFY(!PaymentTerminalExchange::isRunning());
      settle();
      QCOMPARE(terminalRequests("Sale"), 0);
      disk.free();
      QCOMPARE(journal().size(), qsizetype(0));

      // Space again: the row is written and the request goes out; the disk fills before the approval arrives.
      m_terminal.script({B::Delay});
      QCoro::waitFor(state.confirm(7.41));
      QVERIFY(state.exchangeRunning);
      disk.fill();
      QTRY_VERIFY_WITH_TIMEOUT(!state.exchangeRunning, 10000);
      QVERIFY(m_toasts.hasTitle("Storage Error"));
      QCOMPARE(terminalRequests("Sale"), 1);
      reference = state.clientReference;
      // The till dies here (nothing of the checkout runs again).
    }
    disk.free();
    // The restart: the charge is on record as sent, with an unknown outcome.
    QCOMPARE(journal().size(), qsizetype(1));
    QCOMPARE(journal().first().state, QStringLiteral("sent"));
    QCOMPARE(journal().first().clientReference, reference);
    CardApprovalsState listing;
    listing.reload();
    QCOMPARE(listing.unknown.size(), 1);
    QVERIFY(QCoro::waitFor(listing.answerUnknown(listing.unknown.first().key, true)));
    QTRY_VERIFY_WITH_TIMEOUT(!Get::find<InvoiceSyncController>()->isSyncing.value(), 15000);
    QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
    QCOMPARE(madeOnBackOffice(reference), 1);
    QCOMPARE(postsOf("/transaction"), 1);
    QCOMPARE(terminalRequests("Sale"), 1);
    QCOMPARE(storedInvoices(), 0);
    QCOMPARE(storedApprovals(), 0);
    QCOMPARE(journal().first().state, QStringLiteral("settled"));
  }

  // ---- the invoice made, its reply held, killed: after sign-in the back office is asked; it holds the invoice, so
  // the card is recorded on it once and never refunded
  void invoiceMadeReplyLostThenKilled() {
    m_office.setOverride("INVOICE", "POST", "invoices", heldReply());
    QString reference;
    const QByteArray out = runChildTo(7.41, "tender", "APPROVED", [&] {
      reference = postedReference();
      return !reference.isEmpty() && madeOnBackOffice(reference) == 1;
    });
    QVERIFY2(out.contains("APPROVED") && !out.contains("TENDERED"), out.constData());
    m_office.clearOverrides();
    QCOMPARE(madeOnBackOffice(reference), 1);
    const QString name = backOfficeName(reference);
    QCOMPARE(recordsOn(name), 0);
    // The restart: the approval knows its invoice POST went without an answer.
    QCOMPARE(storedApprovals(), 1);
    QCOMPARE(SaleRecord::load(reference)->invoiceState(), SaleRecord::kInvoiceSent);

    QWidget window;
    window.resize(1280, 720);
    window.show();
    CardApprovalsDialog *dialog = openApprovalsDialog(&window);
    QCOMPARE(dialog->state()->sales.size(), 1);
    // Asked by sending the same invoice again: the 409 names the one made; nothing more is made.
    QCOMPARE(postsOf("/api/invoices"), 2);
    QCOMPARE(postsTo("/api/invoices")[0], postsTo("/api/invoices")[1]);
    QCOMPARE(madeOnBackOffice(reference), 1);
    QVERIFY(!dialog->refundButton(0));
    QVERIFY(!dialog->postButton(0));
    QVERIFY(dialog->recordButton(0) && dialog->recordButton(0)->isEnabled());
    QVERIFY2(invoiceText(dialog).startsWith(QStringLiteral("The back office holds this sale's invoice ") + name),
             qPrintable(invoiceText(dialog)));
    saveScreenshot(&window, QStringLiteral("card_approvals_invoice_held"));
    QVERIFY(!dialog->state()->refundCard(reference));
    dialog->recordButton(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->state()->sales.isEmpty(), 15000);
    // The card once on that invoice, never refunded; the sale is finished.
    QCOMPARE(recordsOn(name), 1);
    QCOMPARE(postsOf("/transaction"), 1);
    QCOMPARE(terminalRequests("Refund"), 0);
    QCOMPARE(terminalRequests("Sale"), 1);
    QCOMPARE(storedApprovals(), 0);
    QCOMPARE(storedInvoices(), 0);
    QCOMPARE(journal().first().state, QStringLiteral("settled"));
    checkBooks(reference, true);
    delete dialog;
  }

  // ---- the card record booked, its reply held, killed: after sign-in the invoice's payments show it, so it is
  // not sent again and the sale is finished
  void cardRecordReplyLostThenKilled() {
    m_office.setOverride("INVOICE", "POST", "invoices/*/transaction", heldReply());
    QString reference;
    const QByteArray out = runChildTo(7.41, "tender", "APPROVED", [&] {
      reference = postedReference();
      return !reference.isEmpty() && recordsOn(backOfficeName(reference)) == 1;
    });
    QVERIFY2(out.contains("APPROVED"), out.constData());
    m_office.clearOverrides();
    const QString name = backOfficeName(reference);
    QCOMPARE(recordsOn(name), 1);
    QCOMPARE(storedApprovals(), 1);
    QCOMPARE(SaleRecord::load(reference)->invoiceState(), SaleRecord::kInvoiceMade);
    QCOMPARE(SaleRecord::load(reference)->listing().cards[0].record, QStringLiteral("sent"));

    QWidget window;
    window.resize(1280, 720);
    window.show();
    CardApprovalsDialog *dialog = openApprovalsDialog(&window);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->state()->sales.isEmpty(), 15000);
    QCOMPARE(recordsOn(name), 1);
    QCOMPARE(postsOf("/transaction"), 1);
    QCOMPARE(postsOf("/api/invoices"), 1);
    QCOMPARE(madeOnBackOffice(reference), 1);
    QCOMPARE(terminalRequests("Refund"), 0);
    QCOMPARE(storedApprovals(), 0);
    checkBooks(reference, true);
    delete dialog;
  }

  // ---- the card record failing once after the invoice, "← Checkout", checkout again: the cart kept with its
  // payment is finished without a second Sale or a second invoice
  void cardRecordFailsThenCheckoutAgain_data() {
    QTest::addColumn<bool>("keepCart");
    QTest::newRow("cart kept, checkout again") << true;
    QTest::newRow("cart cleared, recorded from the Invoice page") << false;
  }
  void cardRecordFailsThenCheckoutAgain() {
    QFETCH(bool, keepCart);
    setCart(7.41);
    QWidget window;
    window.resize(1280, 720);
    window.show();
    auto *screen = new CheckoutScreen(true, &window);
    screen->resize(1280, 720);
    screen->show();
    CheckoutState *state = screen->state();
    QTRY_VERIFY(indexOf(*state, "Debit") >= 0);
    const QString reference = state->clientReference;
    m_terminal.setFullCard(QStringLiteral("4111111111119876"), QStringLiteral("09/29"));
    auto plain = qScopeGuard([&] { m_terminal.setFullCard(QString(), QString()); });
    m_office.setOverride("INVOICE", "POST", "invoices/*/transaction",
                         reply(Json{{"message", "Service Unavailable"}}, 0, 1, 503));
    screen->tapTile(indexOf(*state, "Debit"));
    QTRY_VERIFY(screen->numpad());
    QTest::keyClick(screen->numpad(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(state->isLocked(indexOf(*state, "Debit")), 10000);
    // The approval settles the sale: the tender runs by itself; its card record is answered 503.
    QTRY_VERIFY_WITH_TIMEOUT(postsOf("/transaction") == 1 && !state->isTendering, 15000);
    QCOMPARE(state->paidText(indexOf(*state, "Debit")), QStringLiteral("Paid $7.41 by card ending 9876"));
    QVERIFY(!state->isOrderCompleted);
    QCOMPARE(madeOnBackOffice(reference), 1);
    QCOMPARE(postsOf("/transaction"), 1);
    const QString name = backOfficeName(reference);
    QCOMPARE(recordsOn(name), 0);

    // "← Checkout": the charged sale is not left without a question.
    state->cancelSelection();
    auto *back = screen->findChild<QPushButton *>(QStringLiteral("checkoutBack"));
    QVERIFY(back && back->isEnabled());
    back->click();
    QTRY_VERIFY(hasOpenDialog());
    auto *question = screen->window()->findChild<QLabel *>(QStringLiteral("leaveCheckoutText"));
    QVERIFY(question);
    QVERIFY2(question->text().contains(QStringLiteral("Its invoice is made; the card is not recorded on it yet.")),
             qPrintable(question->text()));
    saveScreenshot(&window, QStringLiteral("checkout_leave_charged_sale"));
    auto *answer = screen->window()->findChild<QPushButton *>(keepCart ? QStringLiteral("leaveYes") : QStringLiteral("leaveClearCart"));
    QVERIFY(answer);
    answer->click();
    QTRY_VERIFY(!hasOpenDialog());
    QTRY_VERIFY(m_nav.calls.contains(QStringLiteral("back")));
    delete screen;
    QCOMPARE(m_sale->activeCartItems.value().size(), qsizetype(keepCart ? 1 : 0));
    QCOMPARE(storedApprovals(), 1);

    if (keepCart) {
      // Checkout again, as the cashier does: the Debit line is paid, and Tender finishes the sale.
      auto *again = new CheckoutScreen(true, &window);
      again->resize(1280, 720);
      again->show();
      CheckoutState *next = again->state();
      QTRY_VERIFY(indexOf(*next, "Debit") >= 0);
      QVERIFY(next->continuesKeptSale());
      QCOMPARE(next->clientReference, reference);
      QVERIFY(next->isLocked(indexOf(*next, "Debit")));
      QCOMPARE(next->amountToPayCents(), 0);
      QCoro::waitFor(next->confirm(7.41)); // a new charge is refused
      QCoro::waitFor(next->confirmTenderDirectly());
      QVERIFY(waitForSaleResult(m_nav).value_or(SaleResultArgs()).isSuccess);
      delete again;
    } else {
      CardApprovalsDialog *dialog = openApprovalsDialog(&window);
      QVERIFY(!dialog->refundButton(0));
      QVERIFY(dialog->recordButton(0));
      dialog->recordButton(0)->click();
      QTRY_VERIFY_WITH_TIMEOUT(dialog->state()->sales.isEmpty(), 15000);
      delete dialog;
    }
    // One Sale on the terminal, one invoice, one card record on it; nothing of the sale is left.
    QCOMPARE(terminalRequests("Sale"), 1);
    QCOMPARE(postsOf("/api/invoices"), 1);
    QCOMPARE(madeOnBackOffice(reference), 1);
    QCOMPARE(recordsOn(name), 1);
    QCOMPARE(postsOf("/transaction"), 2);
    QCOMPARE(storedApprovals(), 0);
    QCOMPARE(storedInvoices(), 0);
    QCOMPARE(m_sale->activeCartItems.value().size(), qsizetype(0));
  }

  // ---- a split sale whose invoice was refused: the list shows every payment line, and undoing it says what the
  // other lines took back
  void splitSaleShownWholeAndUndone() {
    setCart(7.41);
    CheckoutState state(true);
    QCoro::waitFor(state.open());
    state.select(indexOf(state, "Cash"));
    QCoro::waitFor(state.confirm(3.0));
    state.select(indexOf(state, "Debit"));
    QCoro::waitFor(state.confirm(4.41));
    QTRY_VERIFY_WITH_TIMEOUT(state.isLocked(indexOf(state, "Debit")), 10000);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Customer is blocked"}}, 0, 1, 422));
    QCoro::waitFor(state.confirmTenderDirectly());
    QCOMPARE(postsOf("/api/invoices"), 1);
    QCoro::waitFor(state.leave());
    CardApprovalsState listing;
    QCoro::waitFor(listing.lookUp());
    QCOMPARE(listing.sales.size(), 1);
    // The cash was keyed at a checkout that was left: the list counts only the card until the cashier says the
    // cash was taken, and posts nothing that does not cover the sale.
    QCOMPARE(CardApprovalsState::saleLine(listing.sales[0]), QStringLiteral("Sale of $7.41"));
    QVERIFY(listing.sales[0].asksCash);
    QVERIFY(!CardApprovalsState::canPost(listing.sales[0]));
    // Refused, nothing is left to pay: the list asks about the cash keyed, and offers the card back.
    QVERIFY2(!CardApprovalsState::moneyLine(listing.sales[0]).contains(QStringLiteral("left to pay")),
             qPrintable(CardApprovalsState::moneyLine(listing.sales[0])));
    QVERIFY2(CardApprovalsState::moneyLine(listing.sales[0]).contains(QStringLiteral("Cash of $3.00 was keyed at checkout")),
             qPrintable(CardApprovalsState::moneyLine(listing.sales[0])));
    const QString reference = listing.sales[0].clientReference;
    QVERIFY(listing.answerCash(reference, true));
    QCOMPARE(CardApprovalsState::saleLine(listing.sales[0]), QStringLiteral("Sale of $7.41: Cash $3.00 + Debit $4.41"));
    // Covered now, but refused: while the refusal stands the sale is not posted, only handed back.
    QVERIFY(!CardApprovalsState::canPost(listing.sales[0]));
    QVERIFY(CardApprovalsState::canRefund(listing.sales[0]));
    QCOMPARE(postsOf("/api/invoices"), 1); // refused clearly: not asked again
    QVERIFY(listing.refundCard(reference));
    QTRY_VERIFY_WITH_TIMEOUT(!listing.refunding, 10000);
    QVERIFY2(m_toasts.has("The card was refunded. Undoing this sale also hands back Cash $3.00, which it took besides the card."),
             qPrintable(m_toasts.messages().join(" | ")));
    // The cash is still the sale's until it is handed back: then the sale is finished.
    QCOMPARE(listing.sales.size(), 1);
    QVERIFY(listing.sales[0].mayHandBackCash);
    // Its card back, the refused sale has nothing left to pay: only its cash to hand back.
    QVERIFY2(!CardApprovalsState::moneyLine(listing.sales[0]).contains(QStringLiteral("left to pay")),
             qPrintable(CardApprovalsState::moneyLine(listing.sales[0])));
    QVERIFY(!CardApprovalsState::canPost(listing.sales[0]));
    QVERIFY(listing.answerCash(reference, false));
    QVERIFY(listing.sales.isEmpty());
    QVERIFY(!SaleRecord::load(reference));
    QCOMPARE(terminalRequests("Refund"), 1);
    QCOMPARE(json::str(m_terminal.journal().last().request["data"]["data"]["transaction"], "totalAmount"), QStringLiteral("4.41"));
  }

  // A card sale through the checkout whose invoice POST gets no answer and makes nothing: kept on this terminal
  // with its card. Its client reference.
  QString cardSaleKeptHere(double price) {
    setCart(price);
    CheckoutState state(true);
    QCoro::waitFor(state.open());
    state.select(indexOf(state, "Debit"));
    QCoro::waitFor(state.confirm(price));
    if (!QTest::qWaitFor([&] { return state.isLocked(indexOf(state, "Debit")); }, 10000)) return QString();
    RouteOverride unanswered;
    unanswered.drop = true;
    m_office.setOverride("INVOICE", "POST", "invoices", unanswered);
    QCoro::waitFor(state.confirmTenderDirectly());
    if (!waitForSaleResult(m_nav)) return QString();
    m_office.clearOverrides();
    return state.clientReference;
  }

  // ---- the upload's card record booked, its reply lost: the next run finds it on the invoice and sends it no
  // more
  void uploadedCardRecordReplyLost() {
    const QString reference = cardSaleKeptHere(9.99);
    QVERIFY(!reference.isEmpty());
    QCOMPARE(storedInvoices(), 1);
    QCOMPARE(madeOnBackOffice(reference), 0);
    // The record is booked at once; its reply is held until the call has given up (the other calls of the run
    // answer well inside the shortened wait, whatever the machine's load).
    RouteOverride held;
    held.hold = true;
    m_office.setOverride("INVOICE", "POST", "invoices/*/transaction", held);
    NetworkHttp::setTimeouts(std::chrono::milliseconds(8000), std::chrono::milliseconds(8000));
    QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
    NetworkHttp::resetTimeouts();
    m_office.clearOverrides();
    m_office.releaseHeld(); // to a client that has gone
    const QString name = backOfficeName(reference);
    QCOMPARE(recordsOn(name), 1);
    QCOMPARE(storedInvoices(), 1);
    QVERIFY(checkout_records::cardTransactionSent(InvoiceHiveStorage().rows().first().cardTransactions.first()));

    QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
    QCOMPARE(storedInvoices(), 0);
    QCOMPARE(madeOnBackOffice(reference), 1);
    QCOMPARE(recordsOn(name), 1);
    QCOMPARE(postsOf("/transaction"), 1);
    QCOMPARE(terminalRequests("Sale"), 1);
  }

  // ---- an upload answered 409 whose invoice took other payments (a cash invoice under the reference of a card
  // sale, as an older terminal could leave it): nothing attached, the sale stays here, the cashier is told
  void uploadFindsAnInvoiceOfOtherPayments() {
    const QString reference = cardSaleKeptHere(7.41);
    QVERIFY(!reference.isEmpty());
    // The back office holds this reference's invoice paid in cash.
    Json cash(InvoiceHiveStorage().rows().first().invoice);
    cash["payments"][0]["mode_of_payment"] = "Cash";
    cash["payments"][0]["mode_of_payment_id"] = "MOP-CASH";
    for (const char *stamp : {"name", "creation", "createdAt", "updatedAt"}) cash.erase(stamp);
    QVERIFY(waitOrThrow(CheckoutRepository::postInvoice(KeptValue(cash), reference)));
    QCOMPARE(madeOnBackOffice(reference), 1);
    m_toasts.clear();
    QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
    QCOMPARE(postsOf("/transaction"), 0);
    QCOMPARE(recordsOn(backOfficeName(reference)), 0);
    QCOMPARE(storedInvoices(), 1);
    QCOMPARE(Get::find<InvoiceSyncController>()->failedCount.value(), 1);
    const QString said = QStringLiteral("Invoice ") + backOfficeName(reference) +
                         QStringLiteral(" on the back office holds other payments than this terminal kept for the sale"
                                        " (Cash $7.41 there, Debit $7.41 here): nothing was attached to it, and the sale"
                                        " stays here.");
    QCOMPARE(Get::find<InvoiceSyncController>()->mismatches.value(), said);
    QVERIFY2(m_toasts.has(qPrintable(QStringLiteral("Failed to sync all invoices ") + said), "Invoice Sync Failed"),
             qPrintable(m_toasts.messages().join(" | ")));
  }

  // ---- a terminal that sends the whole card: the transaction record carries its last four digits only
  void fullCardNumberStopsAtTheReader() {
    m_terminal.setFullCard(QStringLiteral("4111111111119876"), QStringLiteral("09/29"));
    auto plain = qScopeGuard([&] { m_terminal.setFullCard(QString(), QString()); });
    setCart(7.41);
    CheckoutState state(true);
    QCoro::waitFor(state.open());
    state.select(indexOf(state, "Debit"));
    QCoro::waitFor(state.confirm(7.41));
    QTRY_VERIFY_WITH_TIMEOUT(state.isLocked(indexOf(state, "Debit")), 10000);
    QCOMPARE(state.paidText(indexOf(state, "Debit")), QStringLiteral("Paid $7.41 by card ending 9876"));
    QCoro::waitFor(state.confirmTenderDirectly());
    QVERIFY(waitForSaleResult(m_nav).value_or(SaleResultArgs()).isSuccess);
    QByteArray body;
    for (const Json &e : m_office.journal("INVOICE"))
      if (QString::fromStdString(e["path"].get<std::string>()).endsWith(QLatin1String("/transaction")))
        body = QByteArray::fromStdString(e["json"].dump());
    QVERIFY(!body.isEmpty());
    const Json details = Json::parse(body.toStdString())["payment_transaction_details"];
    QCOMPARE(details["card_suffix"], "9876");
    const Json kept = Json::parse(details["transaction_result"].get<std::string>());
    QCOMPARE(kept["data"]["merchant_data"]["paymentType"]["maskedPan"], "************9876");
    QVERIFY(kept["data"]["merchant_data"]["paymentType"]["expiryDate"].is_null());
    // The keys of the record stay; only the card's values are masked.
    QCOMPARE(QString::fromStdString(details["transaction_result"].get<std::string>()).count(QStringLiteral("\"maskedPan\"")), 1);
    for (const char *secret : {"4111111111119876", "411111", "09/29", "JANE", "D2909201"})
      QVERIFY2(!body.contains(secret), secret);
    // Nor on disk.
    QFile db(RecordStore::path());
    QVERIFY(db.open(QIODevice::ReadOnly));
    QByteArray bytes = db.readAll();
    QFile wal(RecordStore::path() + QStringLiteral("-wal"));
    if (wal.open(QIODevice::ReadOnly)) bytes += wal.readAll();
    for (const char *secret : {"4111111111119876", "09/29", "JANE"}) QVERIFY2(!bytes.contains(secret), secret);
  }

  // ---- an unclear outcome, then Enter: nothing more reaches the terminal until the cashier answers
  void unclearThenEnter_data() {
    QTest::addColumn<FakeTerminal::Behaviour>("behaviour");
    QTest::addColumn<bool>("wentThrough");
    QTest::newRow("closed, did not go through") << B::Close << false;
    QTest::newRow("other ids, did not go through") << B::WrongIds << false;
    QTest::newRow("closed, went through") << B::Close << true;
    QTest::newRow("other ids, went through") << B::WrongIds << true;
  }
  void unclearThenEnter() {
    QFETCH(FakeTerminal::Behaviour, behaviour);
    QFETCH(bool, wentThrough);
    setCart(20.0);
    CheckoutScreen screen(true);
    screen.resize(1280, 720);
    screen.show();
    CheckoutState *state = screen.state();
    QTRY_VERIFY(indexOf(*state, "Debit") >= 0);
    m_terminal.script({behaviour});
    screen.tapTile(indexOf(*state, "Debit"));
    QTRY_VERIFY(screen.numpad());
    QTest::keyClick(screen.numpad(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(state->awaitingTerminalAnswer, 10000);
    QCOMPARE(terminalRequests("Sale"), 1);
    QTRY_VERIFY(screen.terminalQuestion());
    QVERIFY(screen.terminalQuestion()->isVisible());

    // Enter on the numpad, the Tender button and a direct tender: nothing is sent.
    if (screen.numpad()) QTest::keyClick(screen.numpad(), Qt::Key_Return);
    QCoro::waitFor(state->confirm(20.0));
    QCoro::waitFor(state->confirmTenderDirectly());
    // An exchange starts inside the confirm and a post inside the tender: neither is running or in flight now.
    settle();
    QVERIFY(!state->exchangeRunning);
    QTRY_VERIFY(noRequestInFlight());
    QCOMPARE(terminalRequests("Sale"), 1);
    QCOMPARE(postsOf("/api/invoices"), 0);
    QCOMPARE(storedApprovals(), 0);

    // Only a tap answers: Space, Return, Enter and Escape, on either answer or on the card, and a wedge
    // scanner's code with its Enter, are dropped.
    QWidget *question = screen.terminalQuestion();
    for (const char *name : {"terminalWentThrough", "terminalDidNotGoThrough"}) {
      auto *b = question->findChild<QPushButton *>(QLatin1String(name));
      QVERIFY(b);
      QCOMPARE(b->focusPolicy(), Qt::NoFocus);
      for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(b, k);
    }
    for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(question, k);
    QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : &screen;
    QTest::keyClicks(focused, QStringLiteral("0012345678905"));
    QTest::keyClick(focused, Qt::Key_Return);
    QTest::keyClick(focused, Qt::Key_Space);
    settle();
    QVERIFY(state->awaitingTerminalAnswer);
    QVERIFY(screen.terminalQuestion() && screen.terminalQuestion()->isVisible());
    QCOMPARE(terminalRequests("Sale"), 1);
    QCOMPARE(storedApprovals(), 0);
    QCOMPARE(journal().first().state, QStringLiteral("unclear"));

    auto *answer = screen.terminalQuestion()->findChild<QPushButton *>(
        wentThrough ? QStringLiteral("terminalWentThrough") : QStringLiteral("terminalDidNotGoThrough"));
    QVERIFY(answer);
    answer->click();
    QVERIFY(!state->awaitingTerminalAnswer);
    QString reference = state->clientReference;
    if (wentThrough) {
      // Recorded on the cashier's word, on disk at once, and tendered without another charge; the record says so.
      QCOMPARE(storedApprovals(), 1);
      QVERIFY(state->isOnTerminalWord(indexOf(*state, "Debit")));
      QCOMPARE(state->paidText(indexOf(*state, "Debit")), QStringLiteral("Paid $20.00 (approved on the terminal's word)"));
      QCoro::waitFor(state->confirmTenderDirectly());
      QVERIFY(waitForSaleResult(m_nav).value_or(SaleResultArgs()).isSuccess);
      QCOMPARE(terminalRequests("Sale"), 1);
      QCOMPARE(madeOnBackOffice(reference), 1);
      Json tx;
      for (const Json &e : m_office.journal("INVOICE"))
        if (QString::fromStdString(e["path"].get<std::string>()).endsWith(QLatin1String("/transaction"))) tx = e["json"];
      QCOMPARE(tx["payment_transaction_details"]["approved_on_terminal_word"], true);
      QCOMPARE(json::str(tx["payment_transaction_details"], "note"), checkout_records::onCashierWordNote());
      // A later card refund of the sale says what the terminal lacks, and offers the cash instead.
      const QString name = backOfficeName(reference);
      QVERIFY(waitOrThrow(Get::find<RefundController>()->loadInvoiceDetails(nullptr, name)));
      RefundPaymentState refund(name);
      waitOrThrow(refund.initModeOfPayments());
      QVERIFY(refund.cardOnCashierWord());
      QVERIFY2(refund.notice().startsWith("This invoice's card payment was recorded on the cashier's word: the terminal"
                                          " has no transaction id or card number for it"),
               qPrintable(refund.notice()));
      refund.chooseMode(QStringLiteral("MOP-DEBIT"));
      QVERIFY(m_toasts.has(qPrintable(refund.cardRefundRefusal()), "Card Refund Not Possible"));
      QVERIFY(refund.selectedMethods.isEmpty());
      bool cashOffered = false;
      for (const auto &[id, label] : refund.dropdownModes()) cashOffered |= id == QLatin1String("MOP-CASH");
      QVERIFY(cashOffered);
      QCOMPARE(terminalRequests("Refund"), 0);
      QVERIFY(tx["payment_transaction_details"]["transaction_result"].get<std::string>().find("APPROVED ON THE TERMINAL'S WORD") !=
              std::string::npos);
    } else {
      // One new try: it reaches the terminal, is approved, and the sale is made once.
      QCOMPARE(storedApprovals(), 0);
      QTRY_VERIFY(screen.numpad());
      QTest::keyClick(screen.numpad(), Qt::Key_Return);
      QTRY_VERIFY_WITH_TIMEOUT(state->isLocked(indexOf(*state, "Debit")), 10000);
      QCOMPARE(terminalRequests("Sale"), 2);
      QCoro::waitFor(state->confirmTenderDirectly());
      QVERIFY(waitForSaleResult(m_nav).value_or(SaleResultArgs()).isSuccess);
      QCOMPARE(madeOnBackOffice(reference), 1);
    }
    QCOMPARE(storedApprovals(), 0);
    QCOMPARE(storedInvoices(), 0);
  }

  // ---- the Invoice page's list: a refund whose outcome is unclear waits for the cashier's word, also after a
  // restart; "It did not go through" allows one new try, which is the only other refund request.
  void unclearRefundFromTheList() {
    setCart(9.99);
    {
      CheckoutState state(true);
      QCoro::waitFor(state.open());
      state.select(indexOf(state, "Debit"));
      QCoro::waitFor(state.confirm(9.99));
      QTRY_VERIFY_WITH_TIMEOUT(state.isLocked(indexOf(state, "Debit")), 10000);
      QCoro::waitFor(state.leave()); // the cashier walks away from the sale: it stays on disk with its card
    }
    QCOMPARE(storedApprovals(), 1);
    QWidget window;
    window.resize(1280, 720);
    window.show();
    CardApprovalsBanner banner(&window);
    banner.show();
    // The list opens by itself when the page shows with a card payment waiting.
    QTRY_VERIFY(hasOpenDialog());
    auto *dialog = qobject_cast<CardApprovalsDialog *>(DialogBarrier::openDialogs().last()->content());
    QVERIFY(dialog);
    QCOMPARE(dialog->state()->sales.size(), 1);
    QVERIFY(dialog->postButton(0)->isEnabled());
    saveScreenshot(&window, QStringLiteral("card_approvals_dialog"));

    PaymentTerminalExchange::setTimeouts(std::chrono::seconds(10), std::chrono::milliseconds(300));
    m_terminal.script({B::Silence});
    dialog->refundButton(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->state()->awaitingTerminalAnswer, 10000);
    PaymentTerminalExchange::resetTimeouts();
    PaymentTerminalExchange::setSettleTime(std::chrono::milliseconds(100));
    QVERIFY(dialog->wentThroughButton()->isVisible());
    QVERIFY(!dialog->refundButton(0) || !dialog->refundButton(0)->isEnabled()); // its card has a refund under way
    QVERIFY(!dialog->postButton(0) || !dialog->postButton(0)->isEnabled()); // nor posted meanwhile
    // The list never holds the till: it may be closed, the question is asked again when it opens.
    QVERIFY(dialog->closeButton()->isEnabled());
    QCOMPARE(terminalRequests("Refund"), 1);

    // A restart while the question is open: the refund is still marked sent, and asked about again.
    CardApprovalsState again;
    again.reload();
    QVERIFY(again.awaitingTerminalAnswer);
    QVERIFY(!again.refundCard(again.sales.first().clientReference));
    QCOMPARE(terminalRequests("Refund"), 1);

    dialog->didNotGoThroughButton()->click();
    QTRY_VERIFY(dialog->refundButton(0) && dialog->refundButton(0)->isEnabled());
    dialog->refundButton(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->state()->sales.isEmpty(), 10000);
    QCOMPARE(terminalRequests("Refund"), 2);
    QCOMPARE(terminalRequests("Sale"), 1);
    // The journal keeps every request with its outcome: the sale refunded, the first refund that did not go
    // through, the second that did.
    QStringList states;
    for (const CardRequest &r : journal()) states << r.kind + QLatin1Char(' ') + r.state + QLatin1Char(' ') + r.outcome;
    QCOMPARE(states, (QStringList{QStringLiteral("Sale settled refunded"), QStringLiteral("Refund declined did not go through"),
                                  QStringLiteral("Refund settled refunded")}));
    QCOMPARE(storedApprovals(), 0);
    QCOMPARE(storedInvoices(), 0);
    QCOMPARE(postsOf("/api/invoices"), 0);
    // Emptied, the dialog still shows the whole of every text.
    const auto allTextShown = [dialog] {
      const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
      return std::all_of(labels.cbegin(), labels.cend(), [](QLabel *l) {
        return !l->isVisible() || !l->wordWrap() || l->height() >= l->heightForWidth(l->width());
      });
    };
    QTRY_VERIFY(allTextShown());
    dialog->closeButton()->click();
    QTRY_VERIFY(!hasOpenDialog());
  }

  // ---- the Invoice list beside the card payments: "Post the sale" shows the posted sale in the list without the
  // cashier reloading it.
  void postedSaleShowsInTheList() {
    // Killed once the card was approved, before any invoice POST: the back office holds no invoice of the sale
    // until it is posted. (A sale it refused is not posted from the list while the refusal stands.)
    const QByteArray out = runChildTo(7.41, "approved", "APPROVED");
    QVERIFY2(out.contains("APPROVED"), out.constData());
    const QList<SaleRecord> kept = SaleRecord::unfinished();
    QCOMPARE(kept.size(), 1);
    const QString reference = kept[0].clientReference();
    QVERIFY(kept[0].canPost());
    QWidget window;
    window.resize(1280, 720);
    auto *list = new InvoiceListScreen([](const QString &) {}, &window);
    list->resize(1280, 720);
    QSignalSpy loads(list, &InvoiceListScreen::loadFinished);
    window.show();
    // The page opens the card payments by itself; the list's first load shows no invoice of this sale.
    QTRY_VERIFY(hasOpenDialog());
    QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty(), 10000);
    QCOMPARE(madeOnBackOffice(reference), 0);
    const QStringList before = shownNames(list);
    auto *dialog = qobject_cast<CardApprovalsDialog *>(DialogBarrier::openDialogs().last()->content());
    QVERIFY(dialog);
    QCOMPARE(dialog->state()->sales.size(), 1);
    QVERIFY(dialog->postButton(0));
    dialog->postButton(0)->click();
    // Uploaded once, and listed at once: the first row is the back office's invoice of this sale.
    QTRY_COMPARE_WITH_TIMEOUT(madeOnBackOffice(reference), 1, 15000);
    const QString made = backOfficeName(reference);
    QVERIFY(!made.isEmpty());
    QVERIFY(!before.contains(made));
    QTRY_VERIFY_WITH_TIMEOUT(shownNames(list).contains(made), 10000);
    QCOMPARE(shownNames(list).first(), made);
    // The upload ends with the card's record; nothing of it is left for the next case.
    QTRY_VERIFY_WITH_TIMEOUT(!Get::find<InvoiceSyncController>()->isSyncing.value(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(postsOf("/transaction"), 1, 10000);
    QCOMPARE(madeOnBackOffice(reference), 1);
    QCOMPARE(terminalRequests("Sale"), 1);
    checkBooks(reference, true);
    dialog->closeButton()->click();
    QTRY_VERIFY(!hasOpenDialog());
  }

  // ---- a malformed 200 to the invoice POST: the sale is kept; one invoice after the upload
  void malformed200KeepsTheSale() {
    setCart(12.0);
    CheckoutState state(true);
    QCoro::waitFor(state.open());
    m_office.setOverride("INVOICE", "POST", "invoices", brokenAfterTheRoute("{\"result\": {\"name\": \"ACC-"));
    state.select(indexOf(state, "Debit"));
    QCoro::waitFor(state.confirm(12.0));
    QTRY_VERIFY_WITH_TIMEOUT(state.isLocked(indexOf(state, "Debit")), 10000);
    QCoro::waitFor(state.confirmTenderDirectly());
    QVERIFY(waitForSaleResult(m_nav).value_or(SaleResultArgs()).isSuccess);
    QVERIFY(m_toasts.hasTitle("Saved Offline"));
    QVERIFY(!m_toasts.has("Could not generate invoice!"));
    const QString reference = state.clientReference;
    // The back office made it before its answer broke; this terminal keeps it with its reference.
    QCOMPARE(madeOnBackOffice(reference), 1);
    QCOMPARE(storedInvoices(), 1);
    // Its record stays beside the kept invoice, held for the upload, until the invoice is made.
    QCOMPARE(storedApprovals(), 1);
    QVERIFY(SaleRecord::load(reference)->keptForUpload());
    QCOMPARE(InvoiceHiveStorage().rows().first().clientReference, reference);
    QCOMPARE(InvoiceHiveStorage().rows().first().cardTransactions.size(), qsizetype(1));

    QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
    QCOMPARE(madeOnBackOffice(reference), 1); // 409: the upload found it made
    QCOMPARE(storedInvoices(), 0);
    QCOMPARE(storedApprovals(), 0); // the record left with the invoice row
    QCOMPARE(postsOf("/api/invoices"), 2);
    QCOMPARE(postsOf("/transaction"), 1);
    QCOMPARE(terminalRequests("Sale"), 1);
  }
};

QTEST_MAIN(TestFaultCards)
#include "test_fault_cards.moc"
