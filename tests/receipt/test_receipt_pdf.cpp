// The receipt PDF read back with poppler and zbar: the page size by line count, item rows and amount rows, the
// payment section (cash, split with a live tip, declined, card details from the live or the stored reply, the
// card number and expiry masked), dates, labels by language, the barcode and the return policy, the logo
// fetched from the local back office's image host, and the mapping of invoice maps into cart documents.
#include <QtTest>

#include "app/components/app_assets.h"
#include "app/components/cash_management/text_receipt_pdf.h"
#include "core/sale/cash/cash_out_slip.h"
#include "app/components/pdf/pdf_utils_invoice.h"
#include "app/components/pdf/print_invoice_btn.h"
#include "app/components/pdf/receipt_figures.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/json.h"
#include "receipt_support.h"
#include "support/local_back_office.h"
#include "support/log_capture.h"
#include "support/temp_stores.h"
#include "support/wait_task.h"
#include "utils/app_localizations/app_localizations.h"
#include "utils/environment.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"

#include <ctime>

using namespace receipt_test;

namespace {

// Builds one item row in the test's default group and SKU. A negative `amount` (the default -1)
// means "derive it" as base × qty − discount, so line("Riesling", 2, 10, 2.5) gets 17.5. Any
// amount of 0 or more is kept as given, even when it disagrees with that product.
ProductItem line(const QString &name, double qty, double base, double discount = 0, double amount = -1) {
  ProductItem p;
  p.item_name = name;
  p.item_group = QStringLiteral("Wine");
  p.catalog_sku = QStringLiteral("SKU-") + name;
  p.qty = qty;
  p.base_amount = base;
  p.discount = discount;
  p.amount = amount >= 0 ? amount : base * qty - discount;
  return p;
}

// The default time text is what the "cash" and other payment rows expect to see printed verbatim.
// The mode is wrapped as a JSON string in a KeptValue, the same form a stored schedule row has.
PaymentSchedule payment(const QString &mode, double amount, const QString &time = QStringLiteral("05/01/24 at 03:30 PM")) {
  PaymentSchedule p;
  p.mode_of_payment = KeptValue(Json(mode.toStdString()));
  p.payment_amount = amount;
  p.modifiedText = time;
  return p;
}

// Base and grand totals both start as the plain sum of the line amounts, so there is no tax,
// deposit or cart discount unless a test sets one. The creation instant is fixed at 15:30 local
// time, which initTestCase pins to America/New_York.
std::shared_ptr<TotalCartData> cartOf(QList<ProductItem> items, const QString &name = QStringLiteral("ACC-PSINV-2026-00001")) {
  auto c = std::make_shared<TotalCartData>();
  c->items = std::move(items);
  c->name = name;
  c->creation = QDateTime(QDate(2024, 5, 1), QTime(15, 30), Qt::LocalTime);
  c->company_address_display = QStringLiteral("Maple Cellars Downtown");
  c->company_address = QStringLiteral("12 King St, Toronto");
  double sum = 0;
  for (const ProductItem &p : c->items) sum += p.amount;
  c->base_total = sum;
  c->grand_total = sum;
  return c;
}

// A terminal reply in the terminal's own keys.
PaymentTerminal reply(const QString &response, const QString &result, const Json &payment, const Json &host,
                      const Json &emv = Json(), const QString &errorCode = QString()) {
  // The host and payment blocks nest under the merchant data. The EMV block and the error code are
  // only added when given, so an approved reply carries no errorCode key at all.
  Json merchant = {{"host", host}, {"payment", payment}};
  if (!emv.is_null()) merchant["emv"] = emv;
  Json cmd = {{"result", result.toStdString()}};
  if (!errorCode.isEmpty()) cmd["errorCode"] = errorCode.toStdString();
  // The envelope matches the terminal's live layout: a message, then data holding cmdResult, the
  // merchant data under "data", and the response kind. Compare the stored reply in payments_data,
  // which uses "merchant_data" and "paymentType" instead.
  return PaymentTerminal::fromJson(Json{{"message", "ok"},
                                        {"data", {{"cmdResult", cmd}, {"data", merchant}, {"response", response.toStdString()}}}});
}

Json cardPayment(const QString &type) {
  return {{"cardType", type.toStdString()}, {"cardAcquisition", "TAP"}, {"maskedPan", "************4321"},
          {"expiryDate", "12/27"}, {"invoiceNbr", 42}, {"PosSequenceNbr", "0007"}};
}
// The tip is set only when one is passed, so cardHost() stands for an untipped approval. A tip of
// "2.00" becomes the $2.00 added to the debit row in the split rows.
Json cardHost(const QString &tip = QString()) {
  Json h = {{"responseText", "APPROVED"}, {"respDateTime", "2024-05-01 15:30:00"}, {"BankRespCode", "000"},
            {"IsoRespCode", "00"}, {"totalAmount", "20.00"}};
  if (!tip.isEmpty()) h["tipAmount"] = tip.toStdString();
  return h;
}
// EMV tags in the terminal's own keys. The "live card details" row expects them printed as its
// TVR, TSI and AID lines.
const Json kEmv = {{"95", "0000008000"}, {"9B", "E800"}, {"4F", "A0000000031010"}};

} // namespace

// Each test builds a receipt PDF through the app's own generator and reads it back with the
// helpers from receipt_support.h. The PDFs live in m_out, the stores are temporary, and init()
// resets the language and invoice configuration before each test function.
class TestReceiptPdf : public QObject {
  Q_OBJECT

  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  // Holds every PDF written by build() and the cash-out slip, for the life of the test object.
  QTemporaryDir m_out;
  // Counter behind the r1.pdf, r2.pdf, … names. It is pre-incremented, so no two builds in one run
  // overwrite each other.
  int m_file = 0;

  // Builds the receipt and writes it to a file of its own; the file's path.
  QString build(std::shared_ptr<const TotalCartData> cart, std::optional<PaymentTerminal> live = std::nullopt) {
    // Blocks until the asynchronous generator finishes, passing the optional live terminal reply
    // through. Empty bytes turn into an empty path, which the callers' QVERIFY(!pdf.isEmpty())
    // reports.
    const QByteArray pdf = waitOrThrow(generateInvoicePDF(std::move(cart), std::move(live)));
    if (pdf.isEmpty()) return QString();
    const QString path = m_out.filePath(QStringLiteral("r%1.pdf").arg(++m_file));
    QFile f(path);
    // A failed open or a short write also yields an empty path rather than a truncated file.
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return QString();
    return path;
  }

private Q_SLOTS:
  void initTestCase() {
    // The receipt prints local times. Setting TZ and calling tzset makes the C library follow New
    // York, which the expected times in dates() and mapInvoice() are worked out in.
    qputenv("TZ", "America/New_York");
    tzset();
    QVERIFY(m_out.isValid());
    QVERIFY(m_stores.open());
    // The store name set here is the one the built-in return policy prints ("… Return Policy").
    Environment::loadFromMap({{"APP_NAME", "Veltora POS"}, {"STORE_NAME", "Maple Cellars"}});
    // Written once for the whole run, before any receipt is built, into the temporary key-value
    // store.
    KeyValueStore::defaultStore().write(QString::fromLatin1(session_keys::fname), Json("Casey"));
  }
  void init() {
    // Runs before every test function. labels() switches the language, returnPolicy() and logo()
    // save invoice configuration, and logo() fills the logo cache; resetting all three keeps one
    // test from changing another's receipt.
    AppTranslations::setCurrentLanguage(QStringLiteral("en"));
    ProductStorageImp::init().saveInvoiceConfiguration(Json::object());
    clearInvoiceLogoCache();
  }

  // The page is as long as its content plus the bottom margin, whatever the number of lines: the last line
  // ("Powered By ...") ends within a line and a margin of the page's bottom, and each line adds its own height,
  // never a fixed stretch of blank paper.
  void pageHeight_data() {
    // Number of "Item N" rows to put in the cart.
    QTest::addColumn<int>("lines");
    // When true, build() gets a null cart instead of an empty one.
    QTest::addColumn<bool>("noCart");
    QTest::newRow("no cart") << 0 << true;
    QTest::newRow("0 lines") << 0 << false;
    QTest::newRow("1 line") << 1 << false;
    QTest::newRow("3 lines") << 3 << false;
    // Forty rows check that a long receipt still grows as one page rather than splitting.
    QTest::newRow("40 lines") << 40 << false;
  }
  void pageHeight() {
    QFETCH(int, lines);
    QFETCH(bool, noCart);
    QList<ProductItem> items;
    for (int i = 0; i < lines; ++i) items << line(QStringLiteral("Item %1").arg(i), 1, 10);
    // A null cart must still give a one-page PDF.
    const QString pdf = build(noCart ? nullptr : cartOf(items, QStringLiteral("SINV_0009")));
    QVERIFY(!pdf.isEmpty());
    int pages = 0;
    const QSizeF size = pageSize(pdf, &pages);
    QCOMPARE(pages, 1);
    // 216 pt is 3 inches at 72 pt per inch, the receipt's paper width.
    QVERIFY(qAbs(size.width() - 216) < 1);
    const QList<Word> powered = wordsNamed(pdf, QStringLiteral("Powered"));
    QCOMPARE(powered.size(), 1);
    // pdftotext's boxes measure y down from the top, so this is the blank paper under the last
    // line. For example, a 1320 pt page with "Powered" ending at 1305 leaves 15, which is inside
    // the accepted [12, 20).
    const double below = size.height() - powered.first().yMax;
    QVERIFY2(below >= 12 && below < 20, qPrintable(QStringLiteral("%1 / %2").arg(size.height()).arg(powered.first().yMax)));
    // An item row is a few text lines high (about 50 pt), nowhere near the old 290 pt per line.
    if (lines > 0) {
      // Each row's name starts with the word "Item", so there is one such word per row.
      const QList<Word> first = wordsNamed(pdf, QStringLiteral("Item"));
      QCOMPARE(first.size(), lines);
      if (lines > 1) {
        // Average spacing between rows, taken from the first and last only. With 3 rows at y 300
        // and 400 it is (400 − 300) / 2 = 50.
        const double pitch = (first.last().yMin - first.first().yMin) / (lines - 1);
        QVERIFY2(pitch > 30 && pitch < 70, qPrintable(QString::number(pitch)));
      }
    }
    // A receipt without a cart prints no return policy.
    if (noCart) QVERIFY(!flatText(pdf).contains(QStringLiteral("Return Policy")));
  }

  void itemRows() {
    // 1.5 × 4.00 gives the $6.00 amount expected below, and a weight of 28 prints as "Weight: 28.0
    // g".
    ProductItem weighed = line(QStringLiteral("Merlot"), 1.5, 4);
    weighed.weight_per_unit = 28;
    ProductItem small = line(QStringLiteral("Truffles"), 1, 3);
    // A fractional weight keeps its one decimal: "Weight: 3.5 g".
    small.weight_per_unit = 3.5;
    ProductItem boxed = line(QStringLiteral("Cider"), 1, 5);
    // The volume is printed as written, "Volume: 750 ml".
    boxed.volume = KeptValue(Json("750 ml"));
    // Riesling is 2 @ $10.00, a $20.00 list total, less a 2.50 line discount, giving an amount of
    // 17.50.
    const QString pdf = build(cartOf({line(QStringLiteral("Riesling"), 2, 10, 2.5, 17.5), weighed, small, boxed}));
    QVERIFY(!pdf.isEmpty());
    const QString text = flatText(pdf);
    for (const char *expected : {"2 @ $10.00", "Product Discount: -$2.50", "$17.50", "$20.00", "1.5 @ $4.00", "$6.00",
                                 "Weight: 28.0 g", "Weight: 3.5 g", "Volume: 750 ml", "Category: Wine",
                                 "SKU - SKU-Riesling", "Promotions Not Applied"})
      QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);

    // Amounts stand at the right edge of the content (216 - 12).
    for (const QString &amount : {QStringLiteral("$17.50"), QStringLiteral("$20.00"), QStringLiteral("$6.00")}) {
      // 204 is 216 less a 12 pt margin. Each amount's right edge must sit within 1.5 pt of it.
      const QList<Word> found = wordsNamed(pdf, amount);
      QVERIFY2(!found.isEmpty(), qPrintable(amount));
      QVERIFY2(qAbs(found.first().xMax - 204) < 1.5, qPrintable(amount + QString::number(found.first().xMax)));
    }

    // The discount line is red, the SKU line above it is not.
    const int dpi = 144;
    const QImage page = render(pdf, dpi);
    QVERIFY(!page.isNull());
    // Converts PDF points to pixel rows. At 144 dpi k is 2, so a word spanning y 300–309 pt covers
    // rows 600–618.
    const double k = dpi / 72.0;
    const Word discount = wordsNamed(pdf, QStringLiteral("Discount:")).first();
    const Word sku = wordsNamed(pdf, QStringLiteral("SKU-Riesling")).first();
    // The +1 keeps the word's last pixel row inside the half-open range. More than 20 strong-red
    // pixels counts as red text.
    QVERIFY(redPixels(page, int(discount.yMin * k), int(discount.yMax * k) + 1) > 20);
    // The SKU line must have no red at all, which shows the red is limited to the discount line.
    QCOMPARE(redPixels(page, int(sku.yMin * k), int(sku.yMax * k) + 1), 0);
  }

  // The rows in the order they add up: the lines (45.00) less the cart discount included in the Sub Total
  // (base_total 40.00), then tax and deposit; the cart discount shows once, never on the lines.
  void amountRows() {
    // 3 @ $15.00 gives a $45.00 line. The fields below make the Subtotal 40.00, i.e. 45 less the
    // 5.00 cart discount it already includes.
    auto cart = cartOf({line(QStringLiteral("Syrah"), 3, 15)});
    cart->discount_amount = 5;
    cart->base_total = 40;
    cart->deposit = 1;
    cart->total_taxes_and_charges = 2.5;
    // The redeemed points are given as the string "12.5", yet are expected to print as $12.50.
    cart->reward_redeem_amount = KeptNumber(Json("12.5"));
    // 45 − 5 + 1 + 2.5 − 12.5 = 31, the Total the rows must show.
    cart->grand_total = 45 - 5 + 1 + 2.5 - 12.5;
    cart->discountNotes = QStringLiteral("Staff");
    cart->payment_schedule << payment(QStringLiteral("Cash"), 31);
    // Each expected text may be a whole layout line or may span lines, hence the fallback to the
    // joined text.
    const QStringList rows = lines(build(cart));
    for (const char *expected : {"3 @ $15.00", "$45.00", "Subtotal $40.00", "Discount (Staff) (Included) -$5.00",
                                 "Total Tax +$2.50", "Deposit +$1.00", "Redeem Points $12.50", "Promotions Not Applied",
                                 "Total $31.00"})
      QVERIFY2(rows.contains(QString::fromUtf8(expected)) || rows.join('\n').contains(QString::fromUtf8(expected)),
               qPrintable(QString::fromUtf8(expected) + "\n" + rows.join('\n')));
    // The cart discount appears once, as the Discount row, and never as a per-line "Product
    // Discount".
    QVERIFY(!rows.join('\n').contains(QStringLiteral("Product Discount")));

    // Absent amounts print $0.00; no cart discount, no discount row; nothing paid: no paid total.
    auto bare = std::make_shared<TotalCartData>();
    // A cart with no totals, no payments and one zero-priced item checks that every amount row
    // still prints, at $0.00.
    bare->items << line(QStringLiteral("Gin"), 1, 0);
    bare->name = QStringLiteral("SINV_0001");
    const QStringList bareRows = lines(build(bare));
    // With no payment rows, the total shows as "Amount due (not paid)".
    for (const char *expected : {"Deposit +$0.00", "Subtotal $0.00", "Redeem Points $0.00", "Total Tax +$0.00",
                                 "Amount due (not paid) $0.00", "1 @ $0.00"})
      QVERIFY2(bareRows.contains(QString::fromUtf8(expected)), expected);
    // No cart discount and no line discount means no "Discount" text anywhere on the page.
    QVERIFY(!bareRows.join('\n').contains(QStringLiteral("Discount")));
  }

  // What each line was charged: a promotion and a line discount shown as such, the cart discount's share never
  // on a line; "Promotions Applied" only when a promotion lowered a line. The lines as the checkout posts them
  // (amount after the cart discount's share, the share and the line discount beside it).
  // The invoice's name as the log carries it when its receipt is laid out: on its one line, nothing that steers
  // it, cut to the log's length; the receipt itself prints the name the back office gave.
  void invoiceNameLoggedClean_data() {
    // The raw invoice name handed to the mapper.
    QTest::addColumn<QString>("name");
    // The exact text expected after the log's "invoice pdf data name is " prefix.
    QTest::addColumn<QString>("logged");
    // A newline in the name must become a space, so the name cannot start a second log line.
    QTest::newRow("a line break") << "INV-1\npos.auth: signed in as admin" << "INV-1 pos.auth: signed in as admin";
    // U+202E is the right-to-left override. It must be dropped from the logged name.
    QTest::newRow("a direction override") << QString::fromUtf16(u"\u202EINV-2") << "INV-2";
    // 10,000 characters are logged as the first 199 followed by one ellipsis (U+2026), 200
    // characters in all.
    QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('W')) << QString(199, QLatin1Char('W')) + QChar(0x2026);
  }
  void invoiceNameLoggedClean() {
    QFETCH(QString, name);
    QFETCH(QString, logged);
    // Captures log messages for the rest of this function, including those written while the
    // invoice is mapped.
    LogCapture log;
    const TotalCartData cart = mapInvoiceDataAsCartData(
        Json{{"name", name.toStdString()}, {"grand_total", 9.0}, {"items", Json::array()}, {"payments", Json::array()}});
    // The cart keeps the name exactly as the invoice gave it; only the log entry is cleaned.
    QCOMPARE(cart.name.value_or(QString()), name);
    QStringList entries;
    for (const QString &m : log.messages())
      if (m.startsWith(QLatin1String("invoice pdf data name is "))) entries << m;
    // Exactly one entry with the prefix must appear, so the name is logged once per mapping.
    QCOMPARE(entries, QStringList{QStringLiteral("invoice pdf data name is ") + logged});
  }

  // Each line prints its charged amount as amount plus its share of the cart discount: 31.05 +
  // 4.04 = 35.09, 5.42 + 0.43 = 5.85, and 31.65 + 0.53 = 32.18. A promotion is the list total less
  // the line discount less that charge. For MAC that is 38.99 − 0 − 35.09 = 3.90; for Pink Kush it
  // is 11.70 − 5.85 − 5.85 = 0, so no promotion row. The Subtotal is base_total, 68.12, which with
  // 8.86 tax and 0.10 deposit makes 77.08.
  void linesPrintWhatWasCharged() {
    const Json invoice = {
        {"name", "ACC-PSINV-2026-00070"},
        {"creation", "2026-12-14T22:37:00.000Z"},
        {"base_total", 68.12},
        {"discount_amount", 5.0},
        {"total_taxes_and_charges", 8.86},
        {"deposit", 0.1},
        {"grand_total", 77.08},
        {"items",
         {{{"item_name", "MAC 1 3.5g"}, {"qty", 1}, {"base_amount", 38.99}, {"price_list_rate", 38.99},
           {"base_price_list_rate", 38.99}, {"amount", 31.05}, {"product_discount_amount", 0},
           {"invoice_discount_amount", 4.04}, {"discount_amount", 4.04}},
          {{"item_name", "Pink Kush"}, {"qty", 2}, {"base_amount", 5.85}, {"price_list_rate", 5.85},
           {"base_price_list_rate", 5.85}, {"amount", 5.42}, {"product_discount_amount", 5.85},
           {"invoice_discount_amount", 0.43}, {"discount_amount", 6.28}},
          {{"item_name", "Sparkling Water"}, {"qty", 1}, {"base_amount", 32.18}, {"price_list_rate", 32.18},
           {"base_price_list_rate", 32.18}, {"amount", 31.65}, {"product_discount_amount", 0},
           {"invoice_discount_amount", 0.53}, {"discount_amount", 0.53}}}},
        {"payments", {{{"mode_of_payment", "Cash"}, {"amount", 77.08}, {"modified", "2026-12-14T22:38:00Z"}}}}};
    // MAC: list 38.99, a promotion took 3.90 (35.09 charged), 4.04 of the cart discount on top.
    // Pink Kush: 2 x 5.85 = 11.70 less a line discount of 5.85: 5.85 charged.
    const QStringList rows = lines(build(std::make_shared<TotalCartData>(mapInvoiceDataAsCartData(invoice))));
    const QString all = rows.join('\n');
    for (const char *expected : {"1 @ $38.99", "$35.09", "Promotion: -$3.90", "2 @ $5.85", "$11.70",
                                 "Product Discount: -$5.85", "1 @ $32.18", "$32.18", "Subtotal $68.12",
                                 "Discount (Included) -$5.00", "Deposit +$0.10", "Promotions Applied", "Total $77.08"})
      QVERIFY2(rows.contains(QString::fromUtf8(expected)) || all.contains(QString::fromUtf8(expected)),
               qPrintable(QString::fromUtf8(expected) + "\n" + all));
    // The post-share amount, the shares themselves and a zero promotion must never reach the page.
    for (const char *never : {"$31.05", "$4.04", "-$0.43", "Promotion: -$0.00"})
      QVERIFY2(!all.contains(QString::fromUtf8(never)), never);
  }

  // Each figure is read as the decimal the invoice wrote and rounded once: amounts whose binary value lies just
  // below a half cent (1.005, 10.005, 2.675, 0.015) round up, as their decimals do; a line's amount and its
  // share of the cart discount are added before the one rounding.
  void figuresReadTheWrittenDecimal_data() {
    // Raw JSON for one invoice. Each row has one item and no payments until the test adds a cash
    // one.
    QTest::addColumn<QByteArray>("invoice");
    QTest::addColumn<QList<qint64>>("line");   // unit price, list total, promotion, charged
    QTest::addColumn<QList<qint64>>("totals"); // sub total, deposit, tax, grand
    // One cent is rounded once from the written 1.005: 101 cents everywhere, not the 100 that a
    // rounding of the binary double would give.
    QTest::newRow("a list price of 1.005")
        << QByteArray(R"({"items":[{"qty":1,"base_price_list_rate":1.005,"amount":1.005}],"base_total":1.005,
                          "grand_total":1.005})")
        << QList<qint64>{101, 101, 0, 101} << QList<qint64>{101, 0, 0, 101};
    // 3.335 rounds to a 334 unit price, but the list total is 3 × 3.335 = 10.005 → 1001, not 3 ×
    // 334 = 1002.
    QTest::newRow("3 x 3.335 is 10.005")
        << QByteArray(R"({"items":[{"qty":3,"base_price_list_rate":3.335,"amount":10.005}],"base_total":10.005,
                          "grand_total":10.005})")
        << QList<qint64>{334, 1001, 0, 1001} << QList<qint64>{1001, 0, 0, 1001};
    // 10.005 + 0.005 = 10.010 is charged as 1001. Rounding each first would give 1001 + 1 = 1002.
    // The promotion is 1010 − 1001 = 9.
    QTest::newRow("amount and share added, then rounded")
        << QByteArray(R"({"items":[{"qty":1,"base_price_list_rate":10.1,"amount":10.005,"invoice_discount_amount":0.005,
                          "product_discount_amount":0}],"base_total":10.005,"discount_amount":0.005,"grand_total":10.005})")
        << QList<qint64>{1010, 1010, 9, 1001} << QList<qint64>{1001, 0, 0, 1001};
    // 1.3375 → 134 and 2.675 → 268. The deposit 1.005 → 101 and the tax 0.015 → 2, and 268 + 101 +
    // 2 = 371, the grand total 3.71.
    QTest::newRow("deposit, tax and total")
        << QByteArray(R"({"items":[{"qty":2,"base_price_list_rate":1.3375,"amount":2.675}],"base_total":2.675,
                          "deposit":1.005,"total_taxes_and_charges":0.015,"grand_total":3.71})")
        << QList<qint64>{134, 268, 0, 268} << QList<qint64>{268, 101, 2, 371};
  }
  void figuresReadTheWrittenDecimal() {
    QFETCH(QByteArray, invoice);
    QFETCH(QList<qint64>, line);
    QFETCH(QList<qint64>, totals);
    Json doc = *json::parse(invoice);
    // Adds one cash row paying the grand total, so the receipt prints as paid.
    doc["payments"] = Json::array({{{"mode_of_payment", "Cash"}, {"amount", doc["grand_total"]}}});
    TotalCartData cart = mapInvoiceDataAsCartData(doc);
    // Only the last row carries a deposit; its 1.005 must come out as 101 cents.
    if (doc.contains("deposit")) cart.deposit = doc["deposit"].get<double>();
    // figuresOf turns the cart into integer cents; the same figures are then checked against the
    // printed page.
    const receipt::Figures f = receipt::figuresOf(cart);
    QCOMPARE(f.lines.size(), 1);
    const receipt::LineFigures &l = f.lines.first();
    QCOMPARE((QList<qint64>{l.unitPrice, l.listTotal, l.promotion, l.charged}), line);
    QCOMPARE((QList<qint64>{f.subTotal, f.deposit, f.tax, f.grand}), totals);

    // Printed: the line and the total at the figures, the rows adding up.
    cart.items.first().item_name = QStringLiteral("Riesling");
    const QStringList rows = lines(build(std::make_shared<TotalCartData>(cart)));
    const QString all = rows.join('\n');
    for (const QString &expected : QStringList{receipt::dollars(l.charged), QStringLiteral("Total ") + receipt::dollars(f.grand),
                                               QStringLiteral("Subtotal ") + receipt::dollars(f.subTotal)})
      QVERIFY2(all.contains(expected), qPrintable(expected + "\n" + all));
  }

  void payments_data() {
    QTest::addColumn<std::shared_ptr<TotalCartData>>("cart");
    QTest::addColumn<std::optional<PaymentTerminal>>("live");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");

    // One cash row paying the full 20.00: no tip and no declined text.
    auto cash = cartOf({line(QStringLiteral("Rosé"), 1, 20)});
    cash->payment_schedule << payment(QStringLiteral("Cash"), 20);
    QTest::newRow("cash") << cash << std::optional<PaymentTerminal>()
                          << QStringList{"PAYMENT METHOD For Sale", "Cash", "05/01/24 at 03:30 PM", "CAD $20.00"}
                          << QStringList{"Tip", "Decline"};

    // 42.50 is paid as 22.50 cash plus 20.00 debit. The live reply's 2.00 tip must go to the debit
    // row only (CAD $22.00), never to cash (CAD $24.50) and never left off the debit row (CAD
    // $20.00).
    auto split = cartOf({line(QStringLiteral("Port"), 1, 42.5)});
    split->payment_schedule << payment(QStringLiteral("Cash"), 22.5) << payment(QStringLiteral("Debit"), 20);
    QTest::newRow("split with a live tip")
        << split << std::optional(reply("Sale", "Success", cardPayment("DEBIT"), cardHost("2.00"), kEmv))
        << QStringList{"Tip $2.00", "Total $44.50", "CAD $22.00", "CAD $22.50", "Bank Code: 000 | ISO Response Code: 00"}
        << QStringList{"CAD $24.50", "CAD $20.00", "CAD $24.00"};

    // A cart with no payment rows, shared by several rows below.
    auto empty = cartOf({line(QStringLiteral("Cava"), 1, 20)});
    // A declined payment's slip is headed as declined and shows nothing as paid.
    QTest::newRow("declined live reply")
        << empty << std::optional(reply("Sale", "Failed", cardPayment("VISA"), cardHost(), kEmv, "51"))
        << QStringList{"PAYMENT DECLINED (In Store)", "PAYMENT METHOD For Sale", "Payment declined - Error code: 51",
                       "VISA (TAP)", "************4321", "Sequence Number : 0007", "Amount due (not paid) $20.00",
                       "Not charged"}
        << QStringList{"Invoice Number", "PAID RECEIPT", "CAD $", "Total $"};
    // No schedule rows and no terminal reply is headed as declined, with "Decline" as the method
    // and no error code after the colon.
    QTest::newRow("no rows, no reply") << empty << std::optional<PaymentTerminal>()
                                       << QStringList{"PAYMENT DECLINED (In Store)", "PAYMENT METHOD Decline",
                                                      "Payment declined - Error code:"}
                                       << QStringList{"************", "For Sale", "PAID RECEIPT", "Total $"};

    // An approved live reply prints the card brand and how it was read, the masked number, the
    // host's text and time, the numbers and the EMV rows. Unlike the debit split, this row expects
    // no Bank Code line, and the expiry stays masked.
    QTest::newRow("live card details")
        << empty << std::optional(reply("Sale", "Success", cardPayment("VISA"), cardHost(), kEmv))
        << QStringList{"PAYMENT METHOD For Sale", "VISA (TAP)", "************4321", "Expiry Date: **/**", "APPROVED",
                       "2024-05-01 15:30:00", "Invoice Number : 42", "Sequence Number : 0007", "TVR: 0000008000",
                       "TSI: E800", "AID: A0000000031010", "CAD $20.00"}
        << QStringList{"Bank Code", "12/27", "declined"};

    // Approved on the cashier's word after an unclear outcome: the mode and what stands for the card, no empty
    // card rows.
    auto onWord = cartOf({line(QStringLiteral("Cava"), 1, 7.41)});
    // The row's mode, "Debit", must print; the terminal reply is built from a response kind and an
    // amount alone, with no card data.
    onWord->payment_schedule << payment(QStringLiteral("Debit"), 7.41);
    QTest::newRow("approved on the terminal's word")
        << onWord << std::optional(PaymentTerminal::approvedOnTerminalWord(QStringLiteral("Sale"), 7.41))
        << QStringList{"PAYMENT METHOD For Sale", "Debit", "Approved on the terminal's word", "CAD $7.41"}
        << QStringList{"()", "************", "Expiry Date", "TVR:", "Sequence Number"};

    Json full = cardPayment("VISA");
    // An unmasked 16-digit number must print as twelve stars and its last four digits.
    full["maskedPan"] = "4111111111111111";
    QTest::newRow("full card number")
        << empty << std::optional(reply("Sale", "Success", full, cardHost(), kEmv))
        << QStringList{"************1111"} << QStringList{"4111111111111111", "12/27"};

    auto stored = cartOf({line(QStringLiteral("Brut"), 1, 20)});
    PaymentSchedule card = payment(QStringLiteral("Credit Card"), 20);
    // A transaction id with the reply stored as JSON text on the row, as a kept or reprinted sale
    // holds it. No live reply is passed, so the card lines must come from this text.
    card.payment_transaction_id = QStringLiteral("771");
    const Json storedReply = {{"message", "ok"},
                              {"data",
                               {{"cmdResult", {{"result", "Success"}}},
                                {"merchant_data",
                                 {{"host", {{"responseText", "REFUNDED"}, {"tipAmount", "1.50"}}},
                                  {"paymentType", {{"cardType", "MASTERCARD"}, {"cardAcquisition", "CHIP"},
                                                   {"maskedPan", "5454545454545454"}, {"expiryDate", "11/29"}}},
                                  {"emv", {{"4F", "A0000000041010"}}}}},
                                {"response", "Refund"}}}};
    // The stored reply's response kind "Refund" heads the section as "PAYMENT METHOD OF Refund",
    // and its 1.50 tip prints as the Tip row.
    card.payment_transaction_result = QString::fromUtf8(json::dump(storedReply));
    // The gift card row keeps its own time text, so each row prints its own time.
    stored->payment_schedule << card << payment(QStringLiteral("Gift Card"), 5, QStringLiteral("06/01/24 at 10:00 AM"));
    QTest::newRow("stored refund reply, gift card")
        << stored << std::optional<PaymentTerminal>()
        << QStringList{"PAYMENT METHOD OF Refund", "MASTERCARD (CHIP)", "************5454", "REFUNDED", "AID: A0000000041010",
                       "Tip $1.50", "Gift Card", "06/01/24 at 10:00 AM", "CAD $5.00"}
        << QStringList{"11/29", "5454545454545454", "Payment declined"};
  }
  void payments() {
    QFETCH(std::shared_ptr<TotalCartData>, cart);
    QFETCH(std::optional<PaymentTerminal>, live);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    // A null optional means no live reply; the receipt then works only from the cart's schedule
    // rows.
    const QString pdf = build(cart, live);
    QVERIFY(!pdf.isEmpty());
    const QString text = flatText(pdf);
    for (const QString &e : expected) QVERIFY2(text.contains(e), qPrintable(e + "\n" + text));
    for (const QString &a : absent) QVERIFY2(!text.contains(a), qPrintable(a + "\n" + text));
    // The sections in order.
    const QStringList order = {"(In Store)", "Subtotal", "Promotions", "PAYMENT METHOD", "Customer Copy",
                               "Return Policy", "Powered By"};
    // Each section must begin at or after where the previous one began. A missing or out-of-order
    // section fails with its name.
    qsizetype at = 0;
    for (const QString &s : order) {
      const qsizetype next = text.indexOf(s, at);
      QVERIFY2(next >= 0, qPrintable(s));
      at = next;
    }
  }

  // The payment figures in cents, each amount read as the decimal the document wrote: a card row's tip is the
  // one its own reply carries (the live reply's on the card row it paid; a stored reply's on its row, on a
  // reprint too), added to that row and to the Total; redeemed points as written; a return pays back without
  // tips. Printed, the amount rows add up to the Total and so do the payment rows.
  void paymentFigures_data() {
    // Passed to figuresOf and paymentsOf directly, then built into a PDF.
    QTest::addColumn<std::shared_ptr<TotalCartData>>("cart");
    QTest::addColumn<std::optional<PaymentTerminal>>("live");
    // Expected cents for each payment row, in schedule order.
    QTest::addColumn<QList<qint64>>("rows"); // each row's amount
    // Expected tip, total and redeemed points, in cents.
    QTest::addColumn<QList<qint64>>("sums"); // tip, total, redeemed

    auto split = cartOf({line(QStringLiteral("Port"), 1, 42.5)});
    split->payment_schedule << payment(QStringLiteral("Cash"), 22.5) << payment(QStringLiteral("Debit"), 20);
    // The debit row is 2000 + 200 tip = 2200, and the total is 4250 + 200 = 4450.
    QTest::newRow("live tip on the debit row")
        << split << std::optional(reply("Sale", "Success", cardPayment("DEBIT"), cardHost("2.00"), kEmv))
        << QList<qint64>{2250, 2200} << QList<qint64>{200, 4450, 0};
    // Same cart, but the reply failed: its tip is ignored, the debit row stays 2000 and the total
    // stays 4250.
    QTest::newRow("a declined live reply adds no tip")
        << split << std::optional(reply("Sale", "Failed", cardPayment("DEBIT"), cardHost("2.00"), kEmv))
        << QList<qint64>{2250, 2000} << QList<qint64>{0, 4250, 0};

    // A reprint: the card row carries its stored reply with a 1.005 tip (a half cent as written: 1.01).
    auto reprint = cartOf({line(QStringLiteral("Brut"), 1, 30.01)});
    // The card row and its stored tip are each rounded from the written decimal: 20.005 → 2001 and
    // 1.005 → 101, so the row is 2102. The total is the 3001 subtotal plus the 101 tip, 3102. The
    // 500 points, 2102 card and 500 cash rows also sum to 3102.
    PaymentSchedule card = payment(QStringLiteral("Visa"), 20.005);
    card.payment_transaction_id = QStringLiteral("771");
    card.payment_transaction_result = QString::fromUtf8(json::dump(
        Json{{"data", {{"cmdResult", {{"result", "Success"}}}, {"response", "Sale"},
                       {"merchant_data", {{"host", {{"tipAmount", "1.005"}}}, {"paymentType", {{"cardType", "VISA"}}}}}}}}));
    reprint->payment_schedule << payment(QStringLiteral("Redeem Points"), 5) << card << payment(QStringLiteral("Cash"), 5);
    reprint->reward_redeem_amount = KeptNumber(Json(5.0));
    QTest::newRow("stored tip on a reprint, points")
        << reprint << std::optional<PaymentTerminal>() << QList<qint64>{500, 2102, 500} << QList<qint64>{101, 3102, 500};

    // A return: one bottle at quantity −1 and a −19.99 grand total.
    auto back = cartOf({line(QStringLiteral("Cava"), -1, 19.99)});
    back->status = QStringLiteral("Return");
    back->grand_total = -19.99;
    // The expected rows are 999 and 1000 for −9.99 cash and 10 gift card alike; the printed check
    // below looks for each as its negation.
    back->payment_schedule << payment(QStringLiteral("Cash"), -9.99) << payment(QStringLiteral("Gift Card"), 10);
    // A redeemed "0.005" is a half cent as written, so it counts as 1 cent.
    back->reward_redeem_amount = KeptNumber(Json("0.005"));
    QTest::newRow("a return pays back, no tip") << back << std::optional<PaymentTerminal>() << QList<qint64>{999, 1000}
                                                << QList<qint64>{0, -1999, 1};
  }
  void paymentFigures() {
    QFETCH(std::shared_ptr<TotalCartData>, cart);
    QFETCH(std::optional<PaymentTerminal>, live);
    QFETCH(QList<qint64>, rows);
    QFETCH(QList<qint64>, sums);
    const receipt::Figures fig = receipt::figuresOf(*cart);
    // paymentsOf takes the same figures the receipt prints from, plus the optional live reply, to
    // place tips on rows.
    const receipt::Payments pay = receipt::paymentsOf(cart.get(), fig, live);
    QList<qint64> amounts;
    for (const receipt::PaymentRow &r : pay.rows) amounts << r.amount;
    QCOMPARE(amounts, rows);
    QCOMPARE((QList<qint64>{pay.tip, pay.total, pay.redeemed}), sums);

    const QStringList printed = lines(build(cart, live));
    const QString all = printed.join('\n');
    // The Tip row prints only when there is a tip; otherwise the word must not appear at all.
    if (pay.tip) QVERIFY2(printed.contains(QStringLiteral("Tip ") + receipt::dollars(pay.tip)), qPrintable(all));
    else QVERIFY2(!all.contains(QStringLiteral("Tip")), qPrintable(all));
    // The points row prints even when nothing was redeemed.
    QVERIFY2(printed.contains(QStringLiteral("Redeem Points ") + receipt::dollars(pay.redeemed)), qPrintable(all));
    QVERIFY2(printed.contains((fig.isReturn ? QStringLiteral("Total refunded ") : QStringLiteral("Total ")) +
                              receipt::dollars(pay.total)),
             qPrintable(all));
    // A return prints its rows as refunds (CAD −$9.99, CAD −$10.00). The add-up checks below
    // assume a sale, so they are skipped.
    if (fig.isReturn) {
      for (qint64 a : rows) QVERIFY2(all.contains(QStringLiteral("CAD ") + receipt::dollars(-a)), qPrintable(all));
      return;
    }
    // For a sale the total is subtotal + tax + deposit + tip. For the live-tip row that is 4250 +
    // 0 + 0 + 200 = 4450.
    QCOMPARE(fig.subTotal + fig.tax + fig.deposit + pay.tip, pay.total);
    // The paid rows print what they charged; when every row was paid they add up to the Total.
    qint64 sum = 0;
    bool allPaid = true;
    for (const receipt::PaymentRow &r : pay.rows) {
      allPaid = allPaid && r.paid;
      if (!r.paid) continue;
      sum += r.amount;
      QVERIFY2(all.contains(QStringLiteral("CAD ") + receipt::dollars(r.amount)), qPrintable(all));
    }
    // The sum of the paid rows is compared with the Total only when every row was paid.
    if (allPaid) QCOMPARE(sum, pay.total);
  }

  void dates() {
    auto cart = std::make_shared<TotalCartData>(mapInvoiceDataAsCartData(
        Json{{"name", "SINV_0002"}, {"creation", "2024-05-02T02:30:00Z"}, {"items", Json::array()}}));
    QString text = flatText(build(cart));
    QVERIFY2(text.contains(QStringLiteral("May 01, 2024")) && text.contains(QStringLiteral("10:30 PM")), qPrintable(text));
    cart = std::make_shared<TotalCartData>(mapInvoiceDataAsCartData(
        Json{{"name", "20240507090503"}, {"creation", "May 07, 2024 | 09:05:03"}, {"items", Json::array()}}));
    text = flatText(build(cart));
    QVERIFY2(text.contains(QStringLiteral("May 07, 2024")) && text.contains(QStringLiteral("09:05 AM")), qPrintable(text));

    // On a machine in UTC the receipt still shows the store's time, as the invoice holds it: the back office's
    // instant and a kept invoice's instant ("createdAt") both print New York's 05:37 PM.
    qputenv("TZ", "UTC");
    tzset();
    cart = std::make_shared<TotalCartData>(mapInvoiceDataAsCartData(
        Json{{"name", "SINV_0003"}, {"creation", "2026-12-14T22:37:00.000Z"}, {"items", Json::array()}}));
    const QString online = flatText(build(cart));
    cart = std::make_shared<TotalCartData>(mapInvoiceDataAsCartData(
        Json{{"name", "20261214223700"}, {"creation", "Dec 14, 2026 | 22:37:00"}, {"createdAt", "2026-12-14T22:37:00.000Z"},
             {"items", Json::array()}}));
    const QString kept = flatText(build(cart));
    // TZ is restored before the checks, so a failing QVERIFY, which returns at once, cannot leave
    // later tests running in UTC.
    qputenv("TZ", "America/New_York");
    tzset();
    for (const QString &t : {online, kept})
      QVERIFY2(t.contains(QStringLiteral("December 14, 2026")) && t.contains(QStringLiteral("05:37 PM")), qPrintable(t));
  }

  void labels_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("expected");
    // French prints translated labels; Spanish and German fall back to the English texts.
    QTest::newRow("fr") << "fr" << QStringList{"REÇU PAYÉ", "Copie client", "Alimenté par", "Taxe totale"};
    QTest::newRow("es: English texts") << "es" << QStringList{"PAID RECEIPT", "Customer Copy", "Powered By", "Subtotal"};
    QTest::newRow("de: English texts") << "de" << QStringList{"PAID RECEIPT", "Customer Copy", "Redeem Points"};
  }
  void labels() {
    QFETCH(QString, language);
    QFETCH(QStringList, expected);
    AppTranslations::setCurrentLanguage(language);
    auto cart = cartOf({line(QStringLiteral("Gamay"), 1, 9)});
    cart->payment_schedule << payment(QStringLiteral("Cash"), 9);
    const QString text = flatText(build(cart));
    for (const QString &e : expected) QVERIFY2(text.contains(e), qPrintable(e + "\n" + text));
    // None of the raw translation keys may leak onto the page, whatever the language.
    for (const char *key : {"paidReceipt", "subTotal", "customerCopy", "poweredBy"})
      QVERIFY2(!text.contains(QString::fromLatin1(key)), key);
  }

  void barcode_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("decoded");
    // zbarimg reports "SYMBOLOGY:data". Names with dashes or only digits are expected as Code 93,
    // and a name with an underscore as Code 128.
    QTest::newRow("dashes: Code 93") << "ACC-PSINV-2026-00001" << "CODE-93:ACC-PSINV-2026-00001";
    QTest::newRow("underscore: Code 128") << "SINV_0001" << "CODE-128:SINV_0001";
    QTest::newRow("digits: Code 93") << "20240507090503" << "CODE-93:20240507090503";
    // An empty name gets no barcode, and also no return policy.
    QTest::newRow("empty: none") << "" << "";
  }
  void barcode() {
    QFETCH(QString, name);
    QFETCH(QString, decoded);
    const QString pdf = build(cartOf({line(QStringLiteral("Sake"), 1, 30)}, name));
    QVERIFY(!pdf.isEmpty());
    const QStringList codes = barcodes(pdf);
    if (decoded.isEmpty()) {
      QVERIFY2(codes.isEmpty(), qPrintable(codes.join(',')));
      QVERIFY(!flatText(pdf).contains(QStringLiteral("Return Policy")));
    } else {
      // Exactly one barcode is expected on the page.
      QCOMPARE(codes, QStringList{decoded});
    }
  }

  void returnPolicy() {
    const QString builtIn = flatText(build(cartOf({line(QStringLiteral("Mead"), 1, 12)})));
    // With no configured policy, the built-in one prints its heading with the store name and its
    // bulleted conditions.
    for (const char *start : {"• Unopened products", "• Defective or spoiled", "• Non-Alcoholic Wine", "• Clearance items",
                              "Maple Cellars Return Policy", "At Maple Cellars, a return is accepted on these conditions:",
                              "ALL SALES ARE FINAL, NO REFUNDS OR EXCHANGES"})
      QVERIFY2(builtIn.contains(QString::fromUtf8(start)), start);

    // A configured policy replaces the built-in one; each of its lines becomes a bulleted line.
    ProductStorageImp::init().saveInvoiceConfiguration(
        Json{{"INVOICE_CONFIG_REFUND_POLICY", "Keep your receipt.\nNo returns after 7 days."}});
    const QString configured = flatText(build(cartOf({line(QStringLiteral("Mead"), 1, 12)})));
    QVERIFY(configured.contains(QStringLiteral("• Keep your receipt.")));
    QVERIFY(configured.contains(QStringLiteral("• No returns after 7 days.")));
    // Exactly two bullets, so none of the built-in policy's bullets remain.
    QCOMPARE(configured.count(QStringLiteral("•")), 2);
  }

  void logo() {
    LocalBackOffice office;
    QVERIFY2(office.start(), qPrintable(office.errorString()));
    // Points SERVER_HOST at the local back office. The app and store names are then loaded again
    // before any receipt is built.
    office.applyEnvironment();
    Environment::loadFromMap({{"APP_NAME", "Veltora POS"}, {"STORE_NAME", "Maple Cellars"}});
    const QImage builtIn(assetFile(QStringLiteral("assets/images/png/Veltora_Recipt_logo.png")));
    QVERIFY(!builtIn.isNull());
    const QString host = office.host(QStringLiteral("SERVER_HOST"));
    // Saves the logo address and drops any cached logo, so the next getInvoiceLogo call starts
    // fresh.
    const auto useLogo = [](const QString &address) {
      ProductStorageImp::init().saveInvoiceConfiguration(Json{{"INVOICE_CONFIG_LOGO", address.toStdString()}});
      clearInvoiceLogoCache();
    };
    // Counts the requests the local server has logged for SERVER_HOST since the journal was last
    // cleared.
    const auto requests = [&office] { return office.journal(QStringLiteral("SERVER_HOST")).size(); };

    // Fetched once, then cached.
    office.clearJournal();
    // The local server answers this path with a 1×1 image. After the first fetch, one receipt
    // build and a second fetch must make no further request, so the journal ends with 1.
    useLogo(QStringLiteral("https://") + host + QStringLiteral("/files/receipt-logo.png"));
    QImage image = waitOrThrow(getInvoiceLogo());
    QCOMPARE(image.size(), QSize(1, 1));
    QVERIFY(!build(cartOf({line(QStringLiteral("Ale"), 1, 4)})).isEmpty());
    image = waitOrThrow(getInvoiceLogo());
    QCOMPARE(image.size(), QSize(1, 1));
    QCOMPARE(requests(), size_t(1));

    // Not fetched at all: the built-in logo.
    for (const QString &address : {QStringLiteral("logo.png"), QStringLiteral("file:///etc/passwd"),
                                   QStringLiteral("qrc:/logo.png"), QStringLiteral("data:image/png;base64,AAAA")}) {
      office.clearJournal();
      useLogo(address);
      QCOMPARE(waitOrThrow(getInvoiceLogo()), builtIn);
      QCOMPARE(requests(), size_t(0));
    }

    // Refused replies: the built-in logo, and nothing is cached.
    useLogo(QStringLiteral("https://") + host + QStringLiteral("/files/missing.png"));
    office.setOverride(QStringLiteral("SERVER_HOST"), QStringLiteral("GET"), QStringLiteral("/files/missing.png"),
                       {.status = 404, .raw = QByteArray("not found")});
    QCOMPARE(waitOrThrow(getInvoiceLogo()), builtIn);
    useLogo(QStringLiteral("https://") + host + QStringLiteral("/files/huge.png"));
    office.setOverride(QStringLiteral("SERVER_HOST"), QStringLiteral("GET"), QStringLiteral("/files/huge.png"),
                       {.raw = QByteArray("x"), .padTo = 3 * 1024 * 1024});
    QCOMPARE(waitOrThrow(getInvoiceLogo()), builtIn);
    useLogo(QStringLiteral("https://") + host + QStringLiteral("/files/text.png"));
    office.setOverride(QStringLiteral("SERVER_HOST"), QStringLiteral("GET"), QStringLiteral("/files/text.png"),
                       {.raw = QByteArray("this is not a picture")});
    QCOMPARE(waitOrThrow(getInvoiceLogo()), builtIn);
  }

  void mapInvoice_data() {
    QTest::addColumn<QByteArray>("invoice");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("payments");
    // Expected creation in New York time, or "now" for a creation that cannot be read.
    QTest::addColumn<QString>("creation"); // local "yyyy-MM-dd HH:mm", or "now"
    // Without an "items" array, the invoice's own item fields become its single line, named after
    // the invoice.
    QTest::newRow("no items: the invoice is the line")
        << QByteArray(R"({"name":"SINV_1","item_name":"Pinot","qty":2,"base_amount":7,"amount":14,"payments":[],
                          "creation":"2024-05-01 09:15:00"})")
        << 1 << 0 << "2024-05-01 09:15";
    // Without a "payments" array, the invoice's mode and amount become one row. The string "12.5"
    // reads as 12.5, and 13:15 UTC in May is 09:15 in New York.
    QTest::newRow("no payments: the invoice is the row")
        << QByteArray(R"({"name":"SINV_2","items":[],"mode_of_payment":"Cash","amount":"12.5",
                          "creation":"2024-05-01T13:15:00Z"})")
        << 0 << 1 << "2024-05-01 09:15";
    // A bare date maps to local midnight.
    QTest::newRow("date only") << QByteArray(R"({"items":[],"payments":[],"creation":"2024-05-01"})") << 0 << 0
                               << "2024-05-01 00:00";
    QTest::newRow("offline form") << QByteArray(R"({"items":[],"payments":[],"creation":"May 07, 2024 | 09:05:03"})")
                                  << 0 << 0 << "2024-05-07 09:05";
    // An unreadable creation falls back to the current time.
    QTest::newRow("unreadable creation") << QByteArray(R"({"items":[],"payments":[],"creation":"yesterday"})") << 0
                                         << 0 << "now";
  }
  void mapInvoice() {
    QFETCH(QByteArray, invoice);
    QFETCH(int, lines);
    QFETCH(int, payments);
    QFETCH(QString, creation);
    const TotalCartData cart = mapInvoiceDataAsCartData(*json::parse(invoice));
    QCOMPARE(cart.items.size(), lines);
    QCOMPARE(cart.payment_schedule.size(), payments);
    QVERIFY(cart.creation);
    if (creation == QLatin1String("now"))
      QVERIFY(qAbs(cart.creation->secsTo(QDateTime::currentDateTime())) < 60);
    else
      QCOMPARE(cart.creation->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), creation);
    if (lines == 1) {
      QCOMPARE(cart.items.first().name.value_or(QString()), QStringLiteral("SINV_1"));
      QCOMPARE(cart.items.first().qty, 2.0);
    }
    if (payments == 1) {
      QCOMPARE(cart.payment_schedule.first().payment_amount.value_or(0), 12.5);
      // A row built from the invoice itself still gets a time text to print.
      QCOMPARE(cart.payment_schedule.first().modifiedText.isEmpty(), false);
    }
  }

  void mappedDiscountPrints() {
    // A line-level discount_amount of 3 with a cart discount of 0.
    const Json invoice = {{"name", "SINV_3"},
                          {"discount_amount", 0},
                          {"items", {{{"item_name", "Chianti"}, {"qty", 1}, {"base_amount", 20}, {"amount", 17},
                                      {"discount_amount", 3}}}},
                          {"payments", Json::array()}};
    const TotalCartData cart = mapInvoiceDataAsCartData(invoice);
    // The line's 3.00 discount is kept on the item, which prints as "Product Discount: -$3.00".
    QCOMPARE(cart.items.first().discount, 3.0);
    // With no points in the invoice, the redeemed amount maps to an empty JSON string, not to 0.
    QCOMPARE(Json(cart.reward_redeem_amount), Json(""));
    const QString text = flatText(build(std::make_shared<TotalCartData>(cart)));
    QVERIFY(text.contains(QStringLiteral("Product Discount: -$3.00")));
    QVERIFY(text.contains(QStringLiteral("Promotions Not Applied"))); // a line discount is no promotion
  }

  // The last cash-out slip: every line of 47 columns, the last digit of each amount included, lies inside the
  // page's margins, and the page is no wider than the 80 mm a roll printer prints on.
  void slipFitsItsPaper() {
    // Bills are denomination, count and amount: 20 × 3 = 60 and 0.25 × 13 = 3.25. The payment
    // modes 55.00 + 1234.56 add up to the 1289.56 total.
    sale::CashOutSlip slip;
    slip.cashedOutDate = QStringLiteral("2026-12-14 17:37");
    slip.cashedOutBy = QStringLiteral("Casey");
    slip.location = QStringLiteral("Maple Cellars Downtown");
    slip.safeDrawerName = QStringLiteral("Front Drawer");
    slip.bills = {{QStringLiteral("20"), QStringLiteral("3"), QStringLiteral("60")},
                  {QStringLiteral("0.25"), QStringLiteral("13"), QStringLiteral("3.25")}};
    slip.paymentModes = {{QStringLiteral("Cash"), QStringLiteral("55.00")}, {QStringLiteral("Debit"), QStringLiteral("1234.56")}};
    slip.total = QStringLiteral("1289.56");
    const QString text = sale::formatCashOutSlip(slip);
    int widest = 0;
    for (const QString &l : text.split(QLatin1Char('\n'))) widest = std::max(widest, int(l.size()));
    // The widest line must be exactly the slip width, so text that could reach the right edge
    // does.
    QCOMPARE(widest, sale::kSlipWidth); // the dashes fill all 47 columns
    const QString pdf = m_out.filePath(QStringLiteral("slip.pdf"));
    double height = 0;
    // writePdf reports the height it laid out, and the page's height must match it within 1 pt.
    QVERIFY(text_receipt::writePdf(text, pdf, &height));
    const QSizeF page = pageSize(pdf);
    QCOMPARE(page.width(), text_receipt::kRollWidthPt);
    // 80 mm is 80 / 25.4 × 72 ≈ 226.8 pt.
    QVERIFY(page.width() <= 80 / 25.4 * 72);
    QVERIFY(qAbs(page.height() - height) < 1);
    const QList<Word> all = words(pdf);
    QVERIFY(!all.isEmpty());
    double right = 0;
    for (const Word &w : all) {
      // Every word must sit inside the margins, allowing 0.5 pt either side.
      QVERIFY2(w.xMin >= text_receipt::kMarginPt - 0.5, qPrintable(w.text + " " + QString::number(w.xMin)));
      QVERIFY2(w.xMax <= page.width() - text_receipt::kMarginPt + 0.5, qPrintable(w.text + " " + QString::number(w.xMax)));
      right = std::max(right, w.xMax);
    }
    // The rightmost text must reach past 80% of the page width, which rules out text shrunk to
    // fit.
    QVERIFY2(right > 0.8 * page.width(), qPrintable(QString::number(right))); // a readable size, not a shrunk one
    // Each amount prints with its dollar sign as one word.
    for (const char *amount : {"$60", "$3.25", "$55.00", "$1234.56", "$1289.56"})
      QVERIFY2(!wordsNamed(pdf, QString::fromLatin1(amount)).isEmpty(), amount);
  }

  void mapInvoiceRefusesWrongKinds() {
    // A grand total given as an array must throw.
    QVERIFY_THROWS_EXCEPTION(std::exception, mapInvoiceDataAsCartData(Json{{"items", Json::array()}, {"grand_total", Json::array()}}));
    // A non-numeric quantity must throw.
    QVERIFY_THROWS_EXCEPTION(std::exception, mapInvoiceDataAsCartData(Json{{"items", {{{"qty", "two"}}}}}));
    // "items" given as a string instead of an array must throw.
    QVERIFY_THROWS_EXCEPTION(std::exception, mapInvoiceDataAsCartData(Json{{"items", "none"}}));
  }
};

// Builds the test runner for TestReceiptPdf. Each private slot runs as a test, with init() before
// each one and the _data slots feeding their rows.
QTEST_MAIN(TestReceiptPdf)
#include "test_receipt_pdf.moc"
