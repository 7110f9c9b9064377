// Receipts of what the checkout really made, end to end against the local back office: a sale with a promotion,
// a line discount, a cart discount and a deposit is rung through the checkout and posted; its receipt (read back
// with pdftotext) prints each line at the figure the cart charged and the posted invoice holds, and its rows add
// up to the checkout's total. The same for an invoice kept on the terminal (its deposit printed), which once
// uploaded reprints under the back office's name and barcode; a real return invoice of the back office prints as
// a refund; and each sale's result page hands its receipt only its own card reply. A line discount typed into the
// real discount dialog is the figure of the cart line, of the posted or kept invoice line and of the receipt line,
// taxed by the back office; and a sale whose tax call fails prints the tax this terminal's tables work out for its
// own lines, never the tax of the sale before. A sale paid with two tipped cards prints each card's own tip on its
// first receipt; a reprint from the Invoice page prints the sale's time; a reward sale's rows add up to its Total.
#include <QtTest>
#include <QMutex>
#include <numeric>

#include "app/components/pdf/pdf_utils_invoice.h"
#include "app/components/pdf/print_invoice_btn.h"
#include "app/components/pdf/receipt_figures.h"
#include "app/components/modal_dialog.h"
#include "app/components/overlay_layer.h"
#include "app/pages/sales_screen/cart/discount_dialog.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/invoice_controller/invoice_details_state.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/model/customer/customer_records.h"
#include "app/model/customer/get_customer_data.h"
#include "app/pages/sales_screen/sale_transaction_result.h"
#include "core/json.h"
#include "core/money.h"
#include "receipt_support.h"
#include "support/sale_seed.h"
#include "support/sale_suite.h"
#include "support/wait_task.h"
#include "support/process_guard.h"
#include "support/scoped_clock.h"
#include "utils/environment.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/printer_utils/printer_utils.h"
#include "utils/repository/payment_terminal_exchange.h"

#include <QCoroTask>

using namespace receipt_test;

namespace {

const char *kPromotion =
    R"({"appliedPromotions":[{"name":"Spring"}],"discountedItems":[{"itemCode":"ITM-000001","discountedSellingPrice":35.09}]})";

using office::reply;

// A list price of 38.99 lowered to 35.09 by a promotion; two at 5.85 with a line discount of 1.00 each; a can of
// water with a 0.10 deposit; 5.00 off the cart.
const char *kCart = R"({"discount_amount":5.0,"items":[
  {"item_code":"ITM-000001","name":"MAC 1 3.5g","item_name":"MAC 1 3.5g","item_group":"Flower","qty":1.0,"base_price_list_rate":38.99,
   "price_list_rate":38.99,"base_amount":38.99,"amount":38.99},
  {"item_code":"ITM-000002","name":"Pink Kush","item_name":"Pink Kush","qty":2.0,"base_price_list_rate":5.85,
   "price_list_rate":5.85,"base_amount":5.85,"amount":11.7,"discount_amount":1.0},
  {"item_code":"ITM-000003","name":"Sparkling Water","item_name":"Sparkling Water","qty":1.0,
   "base_price_list_rate":3.49,"price_list_rate":3.49,"base_amount":3.49,"amount":3.49,"deposit":0.1}]})";

// The list prices alone: a promotion prices MAC 1 at 35.09, the cashier discounts Pink Kush in the dialog; a
// can of water with a 0.10 deposit.
const char *kPlainCart = R"({"items":[
  {"item_code":"ITM-000001","name":"MAC 1 3.5g","item_name":"MAC 1 3.5g","qty":1.0,"base_price_list_rate":38.99,
   "price_list_rate":38.99,"base_amount":38.99,"amount":38.99},
  {"item_code":"ITM-000002","name":"Pink Kush","item_name":"Pink Kush","qty":1.0,"base_price_list_rate":5.85,
   "price_list_rate":5.85,"base_amount":5.85,"amount":5.85},
  {"item_code":"ITM-000003","name":"Sparkling Water","item_name":"Sparkling Water","qty":1.0,
   "base_price_list_rate":3.49,"price_list_rate":3.49,"base_amount":3.49,"amount":3.49,"deposit":0.1}]})";

// Another sale: MAC 1 (at its promotional 35.09) and the water.
const char *kTaxCart = R"({"items":[
  {"item_code":"ITM-000001","name":"MAC 1 3.5g","item_name":"MAC 1 3.5g","qty":1.0,"base_price_list_rate":38.99,
   "price_list_rate":38.99,"base_amount":38.99,"amount":38.99},
  {"item_code":"ITM-000003","name":"Sparkling Water","item_name":"Sparkling Water","qty":1.0,
   "base_price_list_rate":3.49,"price_list_rate":3.49,"base_amount":3.49,"amount":3.49,"deposit":0.1}]})";

// A printing service that keeps a copy of every PDF it is given.
class KeptPrints : public engine::PrintingService {
public:
  QTemporaryDir dir;
  QStringList files() {
    QMutexLocker lock(&m_mutex);
    return m_files;
  }
  QList<engine::PrinterInfo> listPrinters() override {
    engine::PrinterInfo p;
    p.name = QStringLiteral("Front");
    p.available = true;
    p.isDefault = true;
    return {p};
  }
  QString defaultPrinter() override { return QStringLiteral("Front"); }
  int printPdf(const QString &, const QString &path, const QString &, double, double, QString *) override {
    QMutexLocker lock(&m_mutex);
    const QString copy = dir.filePath(QStringLiteral("job%1.pdf").arg(m_files.size() + 1));
    QFile::copy(path, copy);
    m_files << copy;
    return int(m_files.size());
  }
  bool printRaw(const QString &, const QByteArray &, QString *) override { return true; }

private:
  QMutex m_mutex;
  QStringList m_files;
};

// A printed receipt read back once: its file, its lines (blanks collapsed, empty lines dropped) and their text,
// and the amount of each amount row it prints.
struct Receipt {
  QString path;
  QStringList rows;
  QString text;
  QHash<QString, qint64> amounts; // by the row's label; a row that is not printed is not here

  bool has(const char *label) const { return amounts.contains(QLatin1String(label)); }
  qint64 amount(const char *label) const { return amounts.value(QLatin1String(label)); } // 0 when not printed
  // The figures printed beside the cart's items, each found by the first word of its name; none when one of them
  // is not printed.
  std::optional<QList<qint64>> items(const QList<ProductItem> &cartLines) const {
    QList<qint64> out;
    for (const ProductItem &l : cartLines) {
      bool ok = false;
      out << lineCents(path, l.item_name->section(QLatin1Char(' '), 0, 0), &ok);
      if (!ok) return std::nullopt;
    }
    return out;
  }
  // The amounts of the payment section's rows ("CAD $22.00"), in the order printed.
  QList<qint64> payments() const {
    QList<qint64> out;
    static const QRegularExpression cad(QStringLiteral("CAD (-?\\$[0-9]+\\.[0-9]{2})"));
    auto it = cad.globalMatch(text);
    while (it.hasNext()) {
      bool ok = false;
      out << printedCents(it.next().captured(1), &ok);
    }
    return out;
  }
};

// The cart lines' figures, in cents.
QList<qint64> cartFigures(const QList<ProductItem> &cartLines) {
  QList<qint64> out;
  for (const ProductItem &l : cartLines) out << money::toCents(l.amount);
  return out;
}

qint64 sum(const QList<qint64> &cents) { return std::accumulate(cents.begin(), cents.end(), qint64(0)); }

// The receipt at `path` (nothing when the path is empty: no receipt was printed).
Receipt readReceipt(const QString &path) {
  Receipt r{path, path.isEmpty() ? QStringList() : lines(path), QString(), {}};
  r.text = r.rows.join(QLatin1Char('\n'));
  for (const char *label : {"Subtotal", "Discount", "Total Tax", "Deposit", "Tip", "Reward Discount", "Redeem Points", "Total"}) {
    bool ok = false;
    const qint64 cents = rowCents(r.rows, QLatin1String(label), &ok);
    if (ok) r.amounts.insert(QLatin1String(label), cents);
  }
  return r;
}

} // namespace

class TestReceiptSale : public QObject, public SaleSuite {
  Q_OBJECT
  std::unique_ptr<CheckoutState> m_state;
  std::unique_ptr<QCoro::Task<void>> m_dialogTask;
  QTemporaryDir m_out;
  int m_file = 0;
  KeptPrints m_prints; // what the print buttons printed

  int indexOf(const char *name) { return sale_builders::paymentIndex(*m_state, name); }

  // Loads the cart, lets the sale work out its totals and opens a checkout on it.
  void ringUp(const char *cart) {
    loadCart(sale_builders::parse(cart));
    openCheckout();
  }
  void openCheckout() {
    m_state = std::make_unique<CheckoutState>(true);
    QCoro::waitFor(m_state->open());
  }
  // The promotion stays; the tax is the local back office's own, from its tax tables.
  void taxByTheBackOffice() {
    m_office.clearOverrides();
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply", reply(*json::parse(std::string(kPromotion))));
  }
  // The terminal's catalogue holds the carts' three items, in their groups; false when it could not be written.
  static bool storeTheCartsItems() {
    return CatalogueStore::beginGeneration() && CatalogueStore::writeRows(sale_builders::parse(R"([
      {"id":"r1","item_code":"ITM-000001","item_name":"MAC 1 3.5g","name":"MAC 1 3.5g","item_group":"Flower"},
      {"id":"r2","item_code":"ITM-000002","item_name":"Pink Kush","name":"Pink Kush","item_group":"Flower"},
      {"id":"r3","item_code":"ITM-000003","item_name":"Sparkling Water","name":"Sparkling Water","item_group":"Beverages"}])")) &&
           CatalogueStore::commitGeneration();
  }
  const TotalCartData &doc() const { return *m_sale->activeCartData.value().data; }
  template <class T> static T *openDialog() {
    T *found = nullptr;
    for (DialogBarrier *b : DialogBarrier::openDialogs())
      if (auto *t = qobject_cast<T *>(b->content())) found = t;
    return found;
  }
  // Types `percent` into the line discount dialog of the cart's line `index` on `window` and submits it; the
  // figure the dialog showed after the discount.
  qint64 discountInTheDialog(QWidget *window, int index, const char *percent) {
    m_dialogTask = std::make_unique<QCoro::Task<void>>(showProductDiscountDialog(window, m_sale->activeCartItems.value()[index]));
    DiscountDialog *d = nullptr;
    if (!QTest::qWaitFor([&] { return (d = openDialog<DiscountDialog>()) && d->isReady(); }, 10000)) return -1;
    d->discountInput()->selectAll();
    QTest::keyClicks(d->discountInput(), QString::fromLatin1(percent));
    bool ok = false;
    const qint64 shown = printedCents(d->manualAfterPrice()->text(), &ok);
    if (!ok) return -1;
    QTest::mouseClick(d->submitButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([] { return !hasOpenDialog(); }, 10000)) return -1;
    QCoro::waitFor(m_sale->waitForTotals());
    return shown;
  }
  // Pays `amount` in `mode` and tenders; the result page's arguments (a failed default when it did not open).
  SaleResultArgs pay(const char *mode, double amount) {
    m_state->select(indexOf(mode));
    m_state->setAllowTender(true);
    QCoro::waitFor(m_state->confirm(amount));
    if (QString::fromLatin1(mode) != QLatin1String("Cash"))
      (void)QTest::qWaitFor([&] { return !m_state->exchangeRunning; }, 10000);
    return waitForSaleResult(m_nav, 10000).value_or(SaleResultArgs());
  }
  // The receipt of the invoice as the sale's receipt prints it (with the card's reply, when given), read back.
  Receipt print(const Json &invoice, const std::optional<PaymentTerminal> &card = std::nullopt) {
    auto cart = std::make_shared<const TotalCartData>(mapInvoiceDataAsCartData(invoice));
    const QByteArray pdf = waitOrThrow(generateInvoicePDF(cart, card));
    const QString path = m_out.filePath(QStringLiteral("sale%1.pdf").arg(++m_file));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return Receipt();
    return readReceipt(path);
  }
  // The invoice the last POST to the invoice service carried; null when none.
  Json lastInvoicePost() const {
    const Json posts = postsTo("/api/invoices");
    return posts.empty() ? Json() : posts.back();
  }

  // The receipt's rows add up: the lines' figures less the included cart discount are the Sub Total, and Sub
  // Total + tax + deposit (+ a card's tip) is the Total, which is what was charged: the checkout's total and the
  // tip. Each line prints the cart's figure.
  void checkReceiptAddsUp(const Receipt &r, const QList<ProductItem> &cartLines, qint64 checkoutTotal) {
    const std::optional<QList<qint64>> items = r.items(cartLines);
    QVERIFY2(items, qPrintable(r.text));
    QCOMPARE(*items, cartFigures(cartLines)); // the cart lines' figures
    for (const char *row : {"Subtotal", "Discount", "Total Tax", "Deposit", "Total"}) QVERIFY2(r.has(row), row);
    QCOMPARE(sum(*items) + r.amount("Discount"), r.amount("Subtotal"));
    // The tip is 0 when there is no Tip row.
    QCOMPARE(r.amount("Subtotal") + r.amount("Total Tax") + r.amount("Deposit") + r.amount("Tip"), r.amount("Total"));
    QCOMPARE(r.amount("Total"), checkoutTotal);
    QVERIFY(r.rows.contains(QStringLiteral("Promotions Applied")));
    QVERIFY(r.text.contains(QStringLiteral("Discount (Included) -$5.00")));
  }

  // The receipt `button` prints when it is tapped: the one PDF the printing service was given, read back.
  void printWith(PrintInvoiceBtn *button, Receipt *printed) {
    const qsizetype before = m_prints.files().size();
    printer_utils::setPrintingService(&m_prints);
    const auto putBack = qScopeGuard([] { printer_utils::setPrintingService(nullptr); });
    QSignalSpy finished(button, &PrintInvoiceBtn::printFinished);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    QCOMPARE(m_prints.files().size(), before + 1);
    *printed = readReceipt(m_prints.files().last());
  }
  // The receipt the result page of `args` prints when its print button is tapped.
  void printFromResultPage(const SaleResultArgs &args, Receipt *printed) {
    std::unique_ptr<SalesTransactionScreen> result(SalesTransactionScreen::fromArgs(args));
    result->show();
    QVERIFY(result->printButton());
    printWith(result->printButton(), printed);
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(m_out.isValid());
    const QString why = startSuite();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QHash<QString, QString> env = m_office.environment();
    env.insert(QStringLiteral("APP_NAME"), QStringLiteral("Veltora POS"));
    env.insert(QStringLiteral("STORE_NAME"), QStringLiteral("Maple Cellars"));
    Environment::loadFromMap(env);
    KeyValueStore::defaultStore().write(QString::fromLatin1(session_keys::fname), Json("Casey"));
  }
  void init() {
    startCase();
    taxByTheBackOffice();
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(*json::parse(std::string(R"({"result":[]})"))));
    m_terminal.setTip(QString());
    Get::find<OfflineController>()->isOfflineMode = false;
    RecordStore::box("invoiceList").clear();
  }
  void cleanup() {
    endCase();
    m_state.reset();
    m_sale->selectedCustomer.set(std::nullopt);
    m_sale->removeReward();
    QCoro::waitFor(m_sale->waitForTotals());
  }
  void cleanupTestCase() { stopSuite(); }

  // A posted sale: the cart line, the posted invoice line and the receipt line are one figure; the rows add up
  // to the checkout's total. Then a real return of one line, as the back office makes it, prints as a refund.
  void postedSaleAndItsReturn() {
    ringUp(kCart);
    const QList<ProductItem> cartLines = m_sale->activeCartItems.value();
    QCOMPARE(cartLines.size(), 3);
    const double grand = m_sale->activeCartData.value().data->grand_total.value_or(0);
    QVERIFY(money::toCents(m_sale->activeCartData.value().data->deposit.value_or(0)) == 10);
    const SaleResultArgs args = pay("Cash", grand);
    QVERIFY(args.isSuccess);
    QVERIFY(!args.paymentResponse);
    const Json posted = lastInvoicePost();
    for (int i = 0; i < cartLines.size(); ++i) {
      const Json &line = posted["items"][size_t(i)];
      QCOMPARE(money::toCents(line["amount"].get<double>()) + money::toCents(line["invoice_discount_amount"].get<double>()),
               money::toCents(cartLines[i].amount));
    }
    const Receipt sold = print(resultInvoice(args));
    QVERIFY(!sold.path.isEmpty());
    checkReceiptAddsUp(sold, cartLines, money::toCents(grand));
    QVERIFY(sold.rows.contains(QStringLiteral("Promotion: -$3.90")));
    // The posted receipt names the line's category, as the cart did.
    QVERIFY2(sold.text.contains(QStringLiteral("Category: Flower")), qPrintable(sold.text));
    QVERIFY2(sold.text.contains(QStringLiteral("Product Discount: -$2.00")), qPrintable(sold.text));
    const QString name = json::str(resultInvoice(args), "name");
    QCOMPARE(barcodes(sold.path), QStringList{QStringLiteral("CODE-93:") + name});

    // The water comes back: the back office's return invoice, read as the invoice details read it.
    const Json &water = posted["items"][2];
    const double back = water["amount"].get<double>();
    const Reply<RefundMade> refund =
        sale_seed::refund(name, {{QStringLiteral("ITM-000003"), 1}},
                          {{json::str(posted["payments"][0], "mode_of_payment_id"), money::toCents(back)}});
    QVERIFY2(refund, qPrintable(refund.failure().message));
    const QString returnName = refund->name.value_or(QString());
    QVERIFY(!returnName.isEmpty());
    const Json returned = sale_seed::invoiceMap(returnName);
    QVERIFY(returned.is_object());
    const Receipt refunded = print(returned);
    const QString backText = receipt::dollars(-money::toCents(back));
    QVERIFY2(refunded.rows.contains(QStringLiteral("REFUND (In Store)")), qPrintable(refunded.text));
    QVERIFY2(!refunded.text.contains(QStringLiteral("PAID RECEIPT")), qPrintable(refunded.text));
    // The refund paid back the can's amount alone; its return invoice books the can's share of the taxes and
    // its deposit too: the slip's total is the money paid back, and the amount booked is named beside it.
    const Json &returnTotal = json::at(returned, "grand_total");
    QVERIFY(returnTotal.is_number() && money::toCents(returnTotal.get<double>()) < -money::toCents(back));
    QVERIFY2(refunded.rows.contains(QStringLiteral("Total refunded ") + backText), qPrintable(refunded.text));
    QVERIFY2(refunded.rows.contains(QStringLiteral("Booked by the back office ") +
                                    receipt::dollars(money::toCents(returnTotal.get<double>()))),
             qPrintable(refunded.text));
    QVERIFY2(refunded.text.contains(QStringLiteral("CAD ") + backText), qPrintable(refunded.text));
    QVERIFY2(refunded.text.contains(QStringLiteral("-1 @ $3.49")), qPrintable(refunded.text));
    QCOMPARE(barcodes(refunded.path), QStringList{QStringLiteral("CODE-93:") + returnName});
  }

  // A sale kept on the terminal prints its deposit and adds up; once uploaded, its receipt carries the back
  // office's name and barcode, and a reprint from the Invoice page prints when the sale was made, not when it
  // was uploaded hours later.
  void keptSaleAndItsUpload() {
    // Offline, the terminal's own tables tax the sale: they hold its items.
    QVERIFY(storeTheCartsItems());
    Get::find<OfflineController>()->isOfflineMode = true;
    const QDateTime sold = QDateTime::currentDateTimeUtc().addSecs(-(5 * 3600 + 13 * 60));
    auto saleClock = std::make_unique<ScopedClock>(sold);
    ringUp(kCart);
    QVERIFY2(!m_sale->totalRefusal(), qPrintable(m_sale->totalRefusal().value_or(QString())));
    const QList<ProductItem> cartLines = m_sale->activeCartItems.value();
    const double grand = m_sale->activeCartData.value().data->grand_total.value_or(0);
    const SaleResultArgs args = pay("Cash", grand);
    QVERIFY(args.isSuccess);
    const Json kept = resultInvoice(args);
    const QString localName = json::str(kept, "name");
    QVERIFY(!localName.startsWith(QStringLiteral("ACC-")));
    const Receipt keptReceipt = print(kept);
    QVERIFY(keptReceipt.rows.contains(QStringLiteral("Deposit +$0.10")));
    checkReceiptAddsUp(keptReceipt, cartLines, money::toCents(grand));
    QVERIFY2(keptReceipt.rows.contains(formatDate(sold) + QLatin1Char(' ') + formatTime(sold)), qPrintable(keptReceipt.text));
    saleClock.reset();

    // The upload, then a reprint from the result page's button.
    Get::find<OfflineController>()->isOfflineMode = false;
    saveSelectedPOSProfileName(QStringLiteral("Drawer 1 - Downtown"));
    auto *sync = Get::find<InvoiceSyncController>();
    QCoro::waitFor(sync->sync());
    QCOMPARE(InvoiceSyncController::pendingCount(), 0);
    const QString uploadedName = QString::fromStdString(m_office.state()["invoices"].back()["name"].get<std::string>());
    QVERIFY(uploadedName.startsWith(QStringLiteral("ACC-")));
    PrintInvoiceBtn button(kept, true);
    button.show();
    Receipt reprint;
    printWith(&button, &reprint);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(barcodes(reprint.path), QStringList{QStringLiteral("CODE-93:") + uploadedName});
    QVERIFY(!reprint.text.contains(localName));

    // The reprint of the back office's invoice, whose creation is the upload's time.
    InvoiceDetailsState details(uploadedName);
    QCoro::waitFor(details.load());
    QCOMPARE(details.status(), InvoiceDetailsState::Status::Shown);
    const Receipt fromList = print(Json(details.invoice()->printedDocument));
    QVERIFY(!fromList.path.isEmpty());
    QVERIFY2(fromList.rows.contains(formatDate(sold) + QLatin1Char(' ') + formatTime(sold)), qPrintable(fromList.text));
    const QDateTime uploaded = QDateTime::currentDateTimeUtc();
    QVERIFY2(!fromList.text.contains(formatTime(uploaded)), qPrintable(fromList.text));
  }

  // Each sale's result page gets its own card reply: a card sale hands over its approval, the cash sale after it
  // hands over none, and the sale controller keeps no reply once a sale has ended.
  void eachSaleHandsOverOnlyItsOwnCardReply() {
    ringUp(kCart);
    double grand = m_sale->activeCartData.value().data->grand_total.value_or(0);
    SaleResultArgs args = pay("Debit", grand);
    QVERIFY(args.isSuccess);
    QVERIFY(args.paymentResponse);
    QVERIFY(!Get::find<PaymentModesController>()->paymentTerminal);
    auto *card = SalesTransactionScreen::fromArgs(args);
    QVERIFY(card->printButton());
    delete card;

    m_nav.clear();
    m_state.reset();
    ringUp(kCart);
    grand = m_sale->activeCartData.value().data->grand_total.value_or(0);
    args = pay("Cash", grand);
    QVERIFY(args.isSuccess);
    QVERIFY(!args.paymentResponse);
    // Printed as the result page prints it: no card row, no tip.
    const Receipt cash = print(resultInvoice(args), std::nullopt);
    QVERIFY(!cash.path.isEmpty());
    QVERIFY(!cash.text.contains(QStringLiteral("************")));
    QVERIFY(!cash.text.contains(QStringLiteral("Tip")));
  }

  // A sale paid three ways as the checkout takes them: 5 points redeemed, 20.00 on the debit card to which the
  // customer adds a 2.00 tip on the terminal, and the rest in cash with change. Printed from the result page
  // with its own card reply: the Tip and Redeem Points rows, each payment row at what it charged (the card with
  // its tip, as the terminal charged it; the cash less the change; the points), the amount rows adding up to
  // the Total and the payment rows too; the Total is the grand total and the tip.
  void tippedCardPointsAndCashWithChange() {
    m_sale->selectedCustomer.set(customerWithPoints());
    m_terminal.setTip(QStringLiteral("2.00"));
    ringUp(kCart);
    const QList<ProductItem> cartLines = m_sale->activeCartItems.value();
    const qint64 grand = money::toCents(doc().grand_total.value_or(0));
    QVERIFY(grand > 2500);
    QVERIFY(indexOf("Redeem Points") >= 0);
    m_state->select(indexOf("Redeem Points"));
    QCoro::waitFor(m_state->confirm(5.0));
    m_state->select(indexOf("Debit"));
    QCoro::waitFor(m_state->confirm(20.0));
    QTRY_VERIFY_WITH_TIMEOUT(m_state->isLocked(indexOf("Debit")), 10000);
    QCOMPARE(m_terminal.journal().size(), 1);
    const qint64 left = m_state->amountToPayCents();
    QCOMPARE(left, grand - 2500);
    const qint64 cash = (left / 100 + 5) * 100; // whole dollars over the rest: change comes back
    const qint64 change = cash - left;
    const SaleResultArgs args = pay("Cash", money::fromCents(cash));
    QVERIFY(args.isSuccess);
    QCOMPARE(args.changeCents, change);

    // Posted: each payment in cents, the cash less the change; together the grand total.
    const Json posted = lastInvoicePost();
    QHash<QString, qint64> paid;
    qint64 postedSum = 0;
    for (const Json &p : posted["payments"]) {
      const qint64 c = money::toCents(p["amount"].get<double>());
      paid.insert(json::str(p, "mode_of_payment"), c);
      postedSum += c;
    }
    QCOMPARE(paid.value("Redeem Points"), 500);
    QCOMPARE(paid.value("Debit"), 2000);
    QCOMPARE(paid.value("Cash"), cash - change);
    QCOMPARE(postedSum, grand);
    QCOMPARE(money::toCents(posted["reward_redeem_amount"].get<double>()), 500);

    // Printed as the result page prints it.
    Receipt r;
    printFromResultPage(args, &r);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(r.has("Tip"), qPrintable(r.text));
    QCOMPARE(r.amount("Tip"), 200);
    QVERIFY(r.has("Redeem Points"));
    QCOMPARE(r.amount("Redeem Points"), 500);
    const qint64 charged = grand + 200;
    QCOMPARE(r.amount("Total"), charged);
    checkReceiptAddsUp(r, cartLines, charged);
    // The payment rows: what each charged, adding up to the Total.
    QList<qint64> rowsPaid = r.payments();
    std::sort(rowsPaid.begin(), rowsPaid.end());
    QList<qint64> expected{500, 2200, cash - change};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(rowsPaid, expected);
    // The card row is what the terminal charged: its totalAmount, the tip included.
    const Json approval = json::at(json::at(json::at(args.paymentResponse ? args.paymentResponse->toJson() : Json(), "data"), "merchant_data"), "host");
    QCOMPARE(money::toCents(json::str(approval, "totalAmount").toDouble()), 2200);
    QVERIFY2(r.text.contains(QStringLiteral("************4321")), qPrintable(r.text));
  }

  // 50 % off 5.85 typed into the discount dialog: the dialog shows 2.93, and 2.93 is what the cart line charges,
  // what the invoice line holds (its amount after the cart discount's share, and that share), and what the
  // receipt prints for the line; with the promotion, a cart discount, the deposit and the back office's tax, the
  // receipt's rows add up to the checkout's total. Posted, and kept on this terminal when the back office does
  // not answer the invoice.
  void dialogFigureIsChargedPostedAndPrinted_data() {
    QTest::addColumn<bool>("kept");
    QTest::newRow("posted") << false;
    QTest::newRow("kept: the invoice gets no answer") << true;
  }
  void dialogFigureIsChargedPostedAndPrinted() {
    QFETCH(bool, kept);
    taxByTheBackOffice();
    QWidget window;
    window.resize(1280, 720);
    overlay::setDefaultHost(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    loadCart(sale_builders::parse(kPlainCart));
    const qint64 dialogFigure = discountInTheDialog(&window, 1, "50");
    overlay::setDefaultHost(nullptr);
    QCOMPARE(dialogFigure, 293); // 2.925, half a cent up
    // The cart discount, as the cart document carries it (opening the dialog clears every discount of the cart).
    Json stored = getCartFromMemory();
    stored["discount_amount"] = 5.0;
    saveCartToMemory(stored);
    m_sale->isDiscountPercent = false;
    QCoro::waitFor(m_sale->getCartData());
    QCoro::waitFor(m_sale->waitForTotals());
    const QList<ProductItem> cartLines = m_sale->activeCartItems.value();
    QCOMPARE(cartLines.size(), 3);
    QCOMPARE(money::toCents(cartLines[1].amount), dialogFigure);
    QCOMPARE(money::toCents(cartLines[0].amount), 3509);
    QCOMPARE(money::toCents(doc().discount_amount.value_or(0)), 500);
    QCOMPARE(money::toCents(doc().deposit.value_or(0)), 10);
    QVERIFY(money::toCents(doc().total_taxes_and_charges.value_or(0)) > 0);
    QVERIFY(m_sale->taxNote().isEmpty()); // the back office's tax
    const qint64 tax = money::toCents(doc().total_taxes_and_charges.value_or(0));
    const double grand = doc().grand_total.value_or(0);

    if (kept) {
      m_office.setOverride("INVOICE", "POST", "invoices", unanswered());
    }
    openCheckout();
    const SaleResultArgs args = pay("Cash", grand);
    QVERIFY(args.isSuccess);
    const Json invoice = resultInvoice(args);
    // The invoice line as the checkout made it: posted to the back office, or kept here.
    const Json made = kept ? invoice : lastInvoicePost();
    if (kept) {
      QVERIFY(m_toasts.has("The back office did not answer: the invoice is kept on this terminal and will be uploaded.",
                           "Saved Offline"));
      QVERIFY(!json::str(invoice, "name").startsWith(QStringLiteral("ACC-")));
    }
    const Json &line = made["items"][1];
    QCOMPARE(line["item_code"], Json("ITM-000002"));
    QCOMPARE(money::toCents(line["amount"].get<double>()) + money::toCents(line["invoice_discount_amount"].get<double>()),
             dialogFigure);
    // Its per-unit discount is what the list price less it leaves charged: 5.85 - 2.92 = 2.93.
    QCOMPARE(money::toCents(line["product_discount_amount"].get<double>()), 292);
    QCOMPARE(money::toCents(line["base_price_list_rate"].get<double>()) - money::toCents(line["product_discount_amount"].get<double>()),
             dialogFigure);

    const Receipt r = print(invoice);
    QVERIFY(!r.path.isEmpty());
    const std::optional<QList<qint64>> items = r.items(cartLines);
    QVERIFY2(items, qPrintable(r.text));
    QCOMPARE(items->at(1), dialogFigure); // Pink Kush
    checkReceiptAddsUp(r, cartLines, money::toCents(grand));
    QVERIFY2(r.text.contains(QStringLiteral("Product Discount: -$2.92")), qPrintable(r.text));
    QVERIFY2(r.text.contains(QStringLiteral("Promotion: -$3.90")), qPrintable(r.text));
    QVERIFY2(r.text.contains(QStringLiteral("Deposit +$0.10")), qPrintable(r.text));
    QVERIFY(r.has("Total Tax"));
    QCOMPARE(r.amount("Total Tax"), tax);
  }

  // A sale paid with two cards, each with a tip the customer added on the terminal (2.00 on the debit card, 1.50
  // on the credit card). The receipt printed from the result page gives each card its own tip: the Tip row is
  // both, each card row is what its card charged, and the rows add up to the Total, the grand total and both tips.
  void twoTippedCardsOnTheFirstReceipt() {
    ringUp(kCart);
    const QList<ProductItem> cartLines = m_sale->activeCartItems.value();
    const qint64 grand = money::toCents(doc().grand_total.value_or(0));
    QVERIFY(grand > 1000);
    QVERIFY(indexOf("Debit") >= 0 && indexOf("Credit Card") >= 0);
    m_terminal.setTip(QStringLiteral("2.00"));
    m_state->select(indexOf("Debit"));
    QCoro::waitFor(m_state->confirm(10.0));
    QTRY_VERIFY_WITH_TIMEOUT(m_state->isLocked(indexOf("Debit")), 10000);
    m_terminal.setTip(QStringLiteral("1.50"));
    const SaleResultArgs args = pay("Credit Card", money::fromCents(grand - 1000));
    QVERIFY(args.isSuccess);
    QCOMPARE(m_terminal.journal().size(), 2);

    Receipt r;
    printFromResultPage(args, &r);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(r.has("Tip"), qPrintable(r.text));
    QCOMPARE(r.amount("Tip"), 350);
    QCOMPARE(r.amount("Total"), grand + 350);
    checkReceiptAddsUp(r, cartLines, grand + 350);
    QList<qint64> rowsPaid = r.payments();
    std::sort(rowsPaid.begin(), rowsPaid.end());
    QList<qint64> expected{1000 + 200, grand - 1000 + 150};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(rowsPaid, expected);
    QCOMPARE(r.text.count(QStringLiteral("************4321")), 2);
  }

  // A reprint from the Invoice page, made long after the sale, prints when the sale was made: the invoice's
  // posting date and time as the back office sends them with the details, in the store's time zone; never the
  // time of printing.
  void reprintPrintsTheSaleTime() {
    ringUp(kCart);
    const SaleResultArgs args = pay("Cash", doc().grand_total.value_or(0));
    QVERIFY(args.isSuccess);
    const QString name = json::str(resultInvoice(args), "name");
    const Json office = m_office.state();
    const Json &booked = office["invoices"].back();
    QCOMPARE(json::str(booked, "name"), name);
    const QDateTime made(QDate::fromString(json::str(booked, "posting_date"), Qt::ISODate),
                         QTime::fromString(json::str(booked, "posting_time"), QStringLiteral("H:mm:ss")), storeTimeZone());
    QVERIFY(made.isValid());

    const QDateTime later = made.addDays(40).addSecs(3 * 3600 + 17 * 60);
    ScopedClock clock(later);
    InvoiceDetailsState details(name);
    QCoro::waitFor(details.load());
    QCOMPARE(details.status(), InvoiceDetailsState::Status::Shown);
    const Receipt r = print(Json(details.invoice()->printedDocument));
    QVERIFY(!r.path.isEmpty());
    QVERIFY2(r.rows.contains(formatDate(made) + QLatin1Char(' ') + formatTime(made)), qPrintable(r.text));
    QVERIFY2(!r.text.contains(formatDate(later)), qPrintable(r.text));
  }

  // A reward sale made by the checkout, $5.00 off and one above the total (capped: nothing to pay, tendered
  // without a payment line). Its receipt (pdftotext) prints the Reward Discount row, and its rows add up: the
  // lines less the included discount are the Sub Total, and Sub Total + tax + deposit - reward is the Total, the
  // grand total posted.
  void rewardSaleReceiptAddsUp_data() {
    QTest::addColumn<double>("reward");
    QTest::addColumn<bool>("covers");
    QTest::newRow("$5.00 off") << 5.0 << false;
    QTest::newRow("$500.00 off: capped at the total") << 500.0 << true;
  }
  void rewardSaleReceiptAddsUp() {
    QFETCH(double, reward);
    QFETCH(bool, covers);
    GetCustomerData customer;
    customer.name = QStringLiteral("Ada Lovelace");
    m_sale->selectedCustomer.set(customer);
    loadCart(sale_builders::parse(kCart));
    const QList<ProductItem> cartLines = m_sale->activeCartItems.value();
    const qint64 before = money::toCents(doc().grand_total.value_or(0));
    m_sale->applyReward(customer_records::readReward(
        Json{{"id", "R-1"}, {"name", "Reward"}, {"discount_type", "$"}, {"discount_amount", reward}, {"item_value", 10}}));
    QCoro::waitFor(m_sale->waitForTotals());
    const qint64 grand = money::toCents(doc().grand_total.value_or(0));
    const qint64 expectedReward = covers ? before : money::toCents(reward);
    QCOMPARE(grand, before - expectedReward);
    openCheckout();
    SaleResultArgs args;
    if (covers) {
      QVERIFY(m_state->nothingToPay());
      m_state->setAllowTender(true);
      QCoro::waitFor(m_state->confirmTenderDirectly());
      args = waitForSaleResult(m_nav, 10000).value_or(SaleResultArgs());
    } else {
      args = pay("Cash", money::fromCents(grand));
    }
    QVERIFY(args.isSuccess);
    const Json posted = lastInvoicePost();
    QCOMPARE(money::toCents(posted["grand_total"].get<double>()), grand);
    QCOMPARE(posted["payments"].size(), size_t(covers ? 0 : 1));

    const Receipt r = print(resultInvoice(args));
    QVERIFY(!r.path.isEmpty());
    const std::optional<QList<qint64>> items = r.items(cartLines);
    QVERIFY2(items, qPrintable(r.text));
    for (const char *row : {"Subtotal", "Discount", "Total Tax", "Deposit", "Reward Discount", "Total"})
      QVERIFY2(r.has(row), qPrintable(QString::fromLatin1(row) + QLatin1Char('\n') + r.text));
    QCOMPARE(r.amount("Reward Discount"), -expectedReward);
    QCOMPARE(sum(*items) + r.amount("Discount"), r.amount("Subtotal"));
    QCOMPARE(r.amount("Subtotal") + r.amount("Total Tax") + r.amount("Deposit") + r.amount("Reward Discount"),
             r.amount("Total"));
    QCOMPARE(r.amount("Total"), grand);
    QVERIFY2(!r.text.contains(QStringLiteral("Tip")), qPrintable(r.text));
  }

  // The back office's tax call fails for a sale rung up after another: the tax is what this terminal's tables
  // work out for these lines (13 % on MAC 1's 35.09, 5 % on the water's 3.49: 4.56 + 0.17), never the tax of
  // the sale before; the cart says where it came from, and the receipt prints it with rows that add up.
  void failedTaxCallPrintsThisTerminalsTax() {
    // The terminal's tax tables, as its catalogue download keeps them.
    auto tax = [](const char *id, int value) {
      return Json{{"id", id}, {"name", id}, {"display_name", std::string("Tax ") + id}, {"isPercentType", true},
                  {"value", value}, {"taxLevel", 1}, {"status", true}, {"createdAt", "2024-01-01T00:00:00Z"},
                  {"updatedAt", "2024-01-01T00:00:00Z"}, {"valueDisplay", "x"}, {"statusDisplay", "Active"}};
    };
    auto rule = [](const char *taxId, const char *group) {
      return Json{{"id", taxId}, {"name", taxId}, {"taxIds", {taxId}}, {"itemGroupIds", {group}}, {"provinceIds", {"WH-001"}},
                  {"cities", Json::array()}, {"createdAt", "2024-01-01T00:00:00Z"}, {"updatedAt", "2024-01-01T00:00:00Z"}};
    };
    ProductStorageImp store = ProductStorageImp::init();
    QVERIFY(storeTheCartsItems());
    store.saveItemGroups(*json::parse(std::string(R"([{"id":"g1","name":"Flower"},{"id":"g2","name":"Beverages"}])")));
    store.saveTaxDetails(Json::array({tax("T13", 13), tax("T5", 5)}));
    store.saveTaxAssignmentList(Json::array({rule("T13", "g1"), rule("T5", "g2")}));

    // A sale taxed by the back office.
    taxByTheBackOffice();
    ringUp(kPlainCart);
    const qint64 earlierTax = money::toCents(doc().total_taxes_and_charges.value_or(0));
    QVERIFY(earlierTax > 0);
    QVERIFY(m_sale->taxNote().isEmpty());
    QVERIFY(pay("Cash", doc().grand_total.value_or(0)).isSuccess);
    m_nav.clear();
    m_state.reset();

    // The next sale, with the back office's tax service failing.
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate",
                         reply(Json{{"message", "down"}}, 0, -1, 500));
    m_office.clearJournal();
    loadCart(sale_builders::parse(kTaxCart));
    const Json &asked = m_office.journal("INVOICE");
    QVERIFY(std::any_of(asked.begin(), asked.end(), [](const Json &e) { return e["path"] == "/api/invoices/taxes/calculate"; }));
    const qint64 terminalTax = 456 + 17;
    QVERIFY(terminalTax != earlierTax);
    QCOMPARE(money::toCents(doc().total_taxes_and_charges.value_or(0)), terminalTax);
    QCOMPARE(m_sale->taxNote(), QStringLiteral("Tax worked out on this terminal"));
    const QList<ProductItem> cartLines = m_sale->activeCartItems.value();
    const double grand = doc().grand_total.value_or(0);
    QCOMPARE(money::toCents(grand), 3509 + 349 + 10 + terminalTax);
    openCheckout();
    const SaleResultArgs args = pay("Cash", grand);
    QVERIFY(args.isSuccess);
    QCOMPARE(money::toCents(lastInvoicePost()["total_taxes_and_charges"].get<double>()), terminalTax);

    const Receipt r = print(resultInvoice(args));
    QVERIFY(!r.path.isEmpty());
    QVERIFY(r.has("Total Tax"));
    QCOMPARE(r.amount("Total Tax"), terminalTax);
    QCOMPARE(r.amount("Total"), money::toCents(grand));
    const std::optional<QList<qint64>> items = r.items(cartLines);
    QVERIFY2(items, qPrintable(r.text));
    QCOMPARE(*items, cartFigures(cartLines));
    QCOMPARE(r.amount("Subtotal"), sum(*items));
    QCOMPARE(sum(*items) + terminalTax + r.amount("Deposit"), money::toCents(grand));
  }
};

QTEST_MAIN(TestReceiptSale)
#include "test_receipt_sale.moc"
