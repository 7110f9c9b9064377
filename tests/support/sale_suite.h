#pragma once
// The frame of the suites that run sales and refunds end to end without the whole terminal: what
// startSaleServices starts (stores, local back office, recorded toasts and routes, the fake card terminal as the
// payment terminal), the sales controller, the per-case reset of what they record, and what such suites read
// back (the terminal's requests, the invoice service's posts, the refunds made) or do (load a cart, sell one
// through the checkout). A suite derives from it after QObject, so the process guard goes after the suite's own
// members:
//
//   class TestThing : public QObject, public SaleSuite {
//     void initTestCase() { const QString why = startSuite(); QVERIFY2(why.isEmpty(), qPrintable(why)); }
//     void init() { startCase(); }
//     void cleanup() { endCase(); }
//     void cleanupTestCase() { stopSuite(); }
#include "app/controller/order_controller/checkout_state.h"
#include "app/model/customer/get_customer_data.h"
#include "app/model/order_model/card_approval_listing.h"
#include "core/json.h"
#include "core/money.h"
#include "support/process_guard.h"
#include "support/sale_builders.h"
#include "support/sale_services.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sale_record.h"
#include "utils/repository/payment_terminal_exchange.h"

#include <QDebug>
#include <QList>
#include <QString>
#include <QTest>
#include <chrono>
#include <optional>
#include <utility>

// What SaleSuite::startSuite sets up besides what every such suite stands on.
struct SaleSuiteSetup {
  // The tenant "demo" and the POS profile "Drawer 1 - Downtown" stored, as a signed-in drawer has them (a child
  // process reads them from disk).
  bool drawer = false;
  // A card exchange settles 100 ms after its answer instead of the terminal's own time.
  bool quickSettle = false;
  // The fake card terminal listens and is the payment terminal; without it, no payment terminal is set.
  bool cardTerminal = true;
};

class SaleSuite {
public:
  using Setup = SaleSuiteSetup;

protected:
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  RecordingNavigator m_nav;
  FakeTerminal m_terminal;
  SalesController *m_sale = nullptr;
  // The tax rows the checkout showed for the last cart sold by sell().
  QList<sale::TaxRowFigures> m_shownTaxes;

  // Empty when everything started; else what did not.
  QString startSuite(const Setup &setup = {}) {
    if (QString why = startSaleServices(m_stores, m_office, m_toasts, m_nav, setup.cardTerminal ? &m_terminal : nullptr); !why.isEmpty()) return why;
    if (setup.drawer) {
      Preferences::setTenant(QStringLiteral("demo"));
      saveSelectedPOSProfileName(QStringLiteral("Drawer 1 - Downtown"));
    }
    m_sale = registerSaleControllers();
    if (setup.quickSettle) PaymentTerminalExchange::setSettleTime(std::chrono::milliseconds(100));
    return QString();
  }
  // Each case starts with no route overridden (and no setting of the back office) and nothing recorded:
  // requests, terminal exchanges (and no script, no refusals), toasts, routes; and with a back office that is
  // not taken as silent.
  void startCase() {
    CheckoutRepository::forgetSilence();
    pricing_silence::forget();
    m_office.clearOverrides();
    m_office.clearJournal();
    m_terminal.clearJournal();
    m_terminal.script({});
    m_terminal.setRefusedReferences({});
    m_toasts.clear();
    m_nav.clear();
  }
  // Nothing kept on this terminal from an earlier case: invoices, sales in flight, card requests; the cart is no
  // sale's.
  static void forgetKeptSales() {
    RecordStore::box("invoiceList").clear();
    RecordStore::box("sales").clear();
    RecordStore::box("cardRequests").clear();
    SaleRecord::cartEmptied();
  }
  // A case ends when no card exchange runs any more.
  void endCase() { QTRY_VERIFY(!PaymentTerminalExchange::isRunning()); }
  void stopSuite() {
    PaymentTerminalExchange::resetTimeouts();
    m_guard.reset();
    m_office.stop();
  }

  // ---- what the suite reads back
  // The requests with this command ("Sale", "Refund") the card terminal received.
  int terminalRequests(const char *command) const {
    int n = 0;
    for (const FakeTerminal::Exchange &ex : m_terminal.journal())
      n += ex.request.is_object() && json::str(json::at(ex.request, "data"), "command") == QLatin1String(command);
    return n;
  }
  // The bodies of the invoice service's POSTs whose path ends with `pathEnd` ("/api/invoices", "/refund",
  // "/transaction"), oldest first.
  Json postsTo(const char *pathEnd) const {
    Json out = Json::array();
    for (const Json &e : m_office.journal("INVOICE"))
      if (e["method"] == "POST" && QString::fromStdString(e["path"].get<std::string>()).endsWith(QLatin1String(pathEnd)))
        out.push_back(e["json"]);
    return out;
  }
  // The invoice `name` as the back office keeps it (null when it holds none).
  Json invoiceBooked(const QString &name) const {
    const Json st = m_office.state();
    for (const Json &inv : st["invoices"])
      if (inv.value("name", Json()) == name.toStdString()) return inv;
    return Json();
  }
  // The refund invoices the back office made against the invoice `name`.
  int refundsOf(const QString &name) const {
    int n = 0;
    const Json st = m_office.state();
    for (const Json &inv : st["invoices"])
      if (inv.value("return_against", Json()) == name.toStdString()) ++n;
    return n;
  }
  // The rows of the journal of card requests of the refund with this client reference, oldest first.
  static QList<CardRequest> cardRefundRequests(const QString &reference) {
    QList<CardRequest> out;
    for (const CardRequest &r : InvoiceHiveStorage().cardRequests())
      if (r.kind == CardRequest::kRefund && r.clientReference == reference) out.append(r);
    return out;
  }

  // ---- replies of the local back office
  // No reply at all: the connection closes unanswered.
  static RouteOverride unanswered() {
    RouteOverride o;
    o.drop = true;
    return o;
  }
  // A 200 whose JSON body `raw` breaks off, after the route ran (what it made stays), once.
  static RouteOverride brokenAfterTheRoute(const char *raw) {
    RouteOverride o;
    o.status = 200;
    o.raw = QByteArray(raw);
    o.contentType = "application/json";
    o.runRoute = true;
    o.times = 1;
    return o;
  }

  // ---- what the suite does
  // A cart line of `qty` at `price` (with a deposit a unit, when given).
  static Json cartLine(const char *code, const char *name, double qty, double price,
                       std::optional<double> deposit = std::nullopt) {
    Json line{{"item_code", code},       {"name", name},          {"qty", qty},          {"base_price_list_rate", price},
              {"price_list_rate", price}, {"base_amount", price}, {"amount", price * qty}};
    if (deposit) line["deposit"] = *deposit;
    return line;
  }
  // A customer with 10 loyalty points worth $10.00.
  static GetCustomerData customerWithPoints() {
    GetCustomerData customer;
    customer.name = QStringLiteral("Ada Lovelace");
    customer.loyaltyPoints = KeptValue(Json(10));
    customer.loyaltyPointsValue = KeptValue(Json(10));
    return customer;
  }
  // A cart of one Blue Dream at `price`.
  static Json oneLineCart(double price) { return Json{{"items", Json::array({cartLine("ITM-000001", "Blue Dream", 1.0, price)})}}; }
  // The cart document stored as the cart, read by the sale and its totals worked out.
  void loadCart(const Json &cart) {
    saveCartToMemory(cart);
    QCoro::waitFor(m_sale->getCartData());
    QCoro::waitFor(m_sale->waitForTotals());
  }
  // Sells `lines` through this checkout: each card in turn for its amount on its payment mode ({"Debit", 4000},
  // {"Credit Card", 3000}; -1: what is left of the sale; the terminal approves), the rest in cash. The invoice's
  // name and its grand total in cents; none when the sale did not go through.
  std::pair<QString, qint64> sellOnCards(const Json &lines, const QList<std::pair<const char *, qint64>> &cards) {
    loadCart(Json{{"items", lines}, {"taxes", Json::array()}});
    const qint64 grandCents = money::toCents(m_sale->activeCartData.value().data->grand_total.value_or(0));
    m_shownTaxes = m_sale->figures().taxes;
    CheckoutState checkout(true);
    QCoro::waitFor(checkout.open());
    const int cash = sale_builders::paymentIndex(checkout, "Cash");
    if (cash < 0) return {};
    qint64 onCards = 0;
    for (const auto &[mode, asked] : cards) {
      const int line = sale_builders::paymentIndex(checkout, mode);
      if (line < 0) return {};
      const qint64 cents = asked < 0 ? grandCents - onCards : asked;
      checkout.select(line);
      QCoro::waitFor(checkout.confirm(money::fromCents(cents)));
      if (!QTest::qWaitFor([&] { return checkout.isLocked(line); }, 10000)) return {};
      onCards += cents;
    }
    if (onCards < grandCents) {
      checkout.select(cash);
      checkout.setAllowTender(true);
      QCoro::waitFor(checkout.confirm(money::fromCents(grandCents - onCards)));
    } else {
      QCoro::waitFor(checkout.confirmTenderDirectly());
    }
    const std::optional<SaleResultArgs> args = waitForSaleResult(m_nav, 10000);
    m_nav.clear();
    if (!args || !args->isSuccess) {
      qWarning().noquote() << "the sale did not go through:" << m_toasts.messages().join(" | ");
      return {};
    }
    return {args->invoice.name.value_or(QString()), grandCents};
  }
  // Sells `lines` through this checkout: the first `cardCents` on Debit (the terminal approves; -1: all of it),
  // the rest in cash. The invoice's name and its grand total in cents; none when the sale did not go through.
  std::pair<QString, qint64> sell(const Json &lines, qint64 cardCents) {
    return sellOnCards(lines, cardCents == 0 ? QList<std::pair<const char *, qint64>>() : QList<std::pair<const char *, qint64>>{{"Debit", cardCents}});
  }
};
