// The receipt PDF read back with poppler and zbar: the page size by line count, item rows and amount rows, the
// payment section (cash, split with a live tip, declined, card details from the live or the stored reply, the
// card number and expiry masked), dates, labels by language, the barcode and the return policy, the logo
// fetched from the local back office's image host, and the mapping of invoice maps into cart documents.
#include <QtTest>

#include "app/components/app_assets.h"
#include "app/components/pdf/pdf_utils_invoice.h"
#include "app/components/pdf/print_invoice_btn.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/json.h"
#include "receipt_support.h"
#include "support/local_back_office.h"
#include "support/temp_stores.h"
#include "support/wait_task.h"
#include "utils/app_localizations/app_localizations.h"
#include "utils/environment.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"

#include <ctime>

using namespace receipt_test;

namespace {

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

PaymentSchedule payment(const QString &mode, double amount, const QString &time = QStringLiteral("05/01/24 at 03:30 PM")) {
  PaymentSchedule p;
  p.mode_of_payment = mode.toStdString();
  p.payment_amount = amount;
  p.modifiedText = time;
  return p;
}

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
  Json merchant = {{"host", host}, {"payment", payment}};
  if (!emv.is_null()) merchant["emv"] = emv;
  Json cmd = {{"result", result.toStdString()}};
  if (!errorCode.isEmpty()) cmd["errorCode"] = errorCode.toStdString();
  return PaymentTerminal::fromJson(Json{{"message", "ok"},
                                        {"data", {{"cmdResult", cmd}, {"data", merchant}, {"response", response.toStdString()}}}});
}

Json cardPayment(const QString &type) {
  return {{"cardType", type.toStdString()}, {"cardAcquisition", "TAP"}, {"maskedPan", "************4321"},
          {"expiryDate", "12/27"}, {"invoiceNbr", 42}, {"PosSequenceNbr", "0007"}};
}
Json cardHost(const QString &tip = QString()) {
  Json h = {{"responseText", "APPROVED"}, {"respDateTime", "2024-05-01 15:30:00"}, {"BankRespCode", "000"},
            {"IsoRespCode", "00"}, {"totalAmount", "20.00"}};
  if (!tip.isEmpty()) h["tipAmount"] = tip.toStdString();
  return h;
}
const Json kEmv = {{"95", "0000008000"}, {"9B", "E800"}, {"4F", "A0000000031010"}};

} // namespace

class TestReceiptPdf : public QObject {
  Q_OBJECT

  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  QTemporaryDir m_out;
  int m_file = 0;

  // Builds the receipt and writes it to a file of its own; the file's path.
  QString build(std::shared_ptr<const TotalCartData> cart, std::optional<PaymentTerminal> live = std::nullopt) {
    const QByteArray pdf = waitOrThrow(generateInvoicePDF(std::move(cart), std::move(live)));
    if (pdf.isEmpty()) return QString();
    const QString path = m_out.filePath(QStringLiteral("r%1.pdf").arg(++m_file));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return QString();
    return path;
  }

private Q_SLOTS:
  void initTestCase() {
    qputenv("TZ", "America/New_York");
    tzset();
    QVERIFY(m_out.isValid());
    QVERIFY(m_stores.open());
    Environment::loadFromMap({{"APP_NAME", "Veltora POS"}, {"STORE_NAME", "Maple Cellars"}});
    KeyValueStore::defaultStore().write(QString::fromLatin1(session_keys::fname), Json("Casey"));
  }
  void init() {
    AppTranslations::setCurrentLanguage(QStringLiteral("en"));
    ProductStorageImp::init().saveInvoiceConfiguration(Json::object());
    clearInvoiceLogoCache();
  }

  void pageHeight_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("noCart");
    QTest::addColumn<double>("height");
    QTest::newRow("no cart") << 0 << true << 450.0;
    QTest::newRow("0 lines") << 0 << false << 450.0;
    QTest::newRow("0 lines with a barcode: grows to fit") << 0 << false << -1.0;
    QTest::newRow("1 line") << 1 << false << 740.0;
    QTest::newRow("3 lines") << 3 << false << 1320.0;
    QTest::newRow("48 lines") << 48 << false << 14370.0;
    QTest::newRow("49 lines: measured") << 49 << false << -1.0;
  }
  void pageHeight() {
    QFETCH(int, lines);
    QFETCH(bool, noCart);
    QFETCH(double, height);
    QList<ProductItem> items;
    for (int i = 0; i < lines; ++i) items << line(QStringLiteral("Item %1").arg(i), 1, 10);
    const bool named = lines > 0 || height < 0;
    const QString pdf = build(noCart ? nullptr : cartOf(items, named ? QStringLiteral("SINV_0009") : QString()));
    QVERIFY(!pdf.isEmpty());
    int pages = 0;
    const QSizeF size = pageSize(pdf, &pages);
    QCOMPARE(pages, 1);
    QVERIFY(qAbs(size.width() - 216) < 1);
    if (height > 0) {
      QVERIFY2(qAbs(size.height() - height) < 1, qPrintable(QString::number(size.height())));
    } else {
      // As high as the content: the last line ("Powered By") sits just above the bottom margin.
      const QList<Word> powered = wordsNamed(pdf, QStringLiteral("Powered"));
      QCOMPARE(powered.size(), 1);
      QVERIFY2(size.height() < 14400 && size.height() > 450 && size.height() - powered.first().yMax < 20,
               qPrintable(QStringLiteral("%1 / %2").arg(size.height()).arg(powered.first().yMax)));
    }
    if (noCart) QVERIFY(!flatText(pdf).contains(QStringLiteral("Return Policy")));
  }

  void itemRows() {
    ProductItem weighed = line(QStringLiteral("Merlot"), 1.5, 4);
    weighed.weight_per_unit = 28;
    ProductItem small = line(QStringLiteral("Truffles"), 1, 3);
    small.weight_per_unit = 3.5;
    ProductItem boxed = line(QStringLiteral("Cider"), 1, 5);
    boxed.volume = "750 ml";
    const QString pdf = build(cartOf({line(QStringLiteral("Riesling"), 2, 10, 2.5, 17.5), weighed, small, boxed}));
    QVERIFY(!pdf.isEmpty());
    const QString text = flatText(pdf);
    for (const char *expected : {"2 @ $10.00", "Product Discount: -$2.50", "$17.50", "$20.00", "1 @ $4.00", "$6.00",
                                 "Weight: 28.0 g", "Weight: 3.5 g", "Volume: 750 ml", "Category: Wine",
                                 "SKU - SKU-Riesling", "Promotions Applied"})
      QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);

    // Amounts stand at the right edge of the content (216 - 12).
    for (const QString &amount : {QStringLiteral("$17.50"), QStringLiteral("$20.00"), QStringLiteral("$6.00")}) {
      const QList<Word> found = wordsNamed(pdf, amount);
      QVERIFY2(!found.isEmpty(), qPrintable(amount));
      QVERIFY2(qAbs(found.first().xMax - 204) < 1.5, qPrintable(amount + QString::number(found.first().xMax)));
    }

    // The discount line is red, the SKU line above it is not.
    const int dpi = 144;
    const QImage page = render(pdf, dpi);
    QVERIFY(!page.isNull());
    const double k = dpi / 72.0;
    const Word discount = wordsNamed(pdf, QStringLiteral("Discount:")).first();
    const Word sku = wordsNamed(pdf, QStringLiteral("SKU-Riesling")).first();
    QVERIFY(redPixels(page, int(discount.yMin * k), int(discount.yMax * k) + 1) > 20);
    QCOMPARE(redPixels(page, int(sku.yMin * k), int(sku.yMax * k) + 1), 0);
  }

  void amountRows() {
    // Lines worth 45.00 before a cart discount of 5: base_total is after the discount.
    auto cart = cartOf({line(QStringLiteral("Syrah"), 3, 15)});
    cart->discount_amount = 5;
    cart->base_total = 40;
    cart->deposit = 1;
    cart->total_taxes_and_charges = 2.5;
    cart->reward_redeem_amount = "12.5";
    cart->grand_total = 45 - 5 + 1 + 2.5 - 12.5;
    cart->discountNotes = QStringLiteral("Staff");
    const QStringList rows = lines(build(cart));
    for (const char *expected : {"Deposit $1.00", "Subtotal $45.00", "Redeem Points $12.50", "Total Tax +$2.50",
                                 "Discount (Staff) -$5.00", "Promotions Not Applied", "Total $31.00"})
      QVERIFY2(rows.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + "\n" + rows.join('\n')));

    // Absent amounts print $0.00.
    auto bare = std::make_shared<TotalCartData>();
    bare->items << line(QStringLiteral("Gin"), 1, 0);
    bare->name = QStringLiteral("SINV_0001");
    const QStringList bareRows = lines(build(bare));
    for (const char *expected : {"Deposit $0.00", "Subtotal $0.00", "Redeem Points $0.00", "Total Tax +$0.00",
                                 "Discount -$0.00", "Total $0.00", "1 @ $0.00"})
      QVERIFY2(bareRows.contains(QString::fromUtf8(expected)), expected);
  }

  void payments_data() {
    QTest::addColumn<std::shared_ptr<TotalCartData>>("cart");
    QTest::addColumn<std::optional<PaymentTerminal>>("live");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");

    auto cash = cartOf({line(QStringLiteral("Rosé"), 1, 20)});
    cash->payment_schedule << payment(QStringLiteral("Cash"), 20);
    QTest::newRow("cash") << cash << std::optional<PaymentTerminal>()
                          << QStringList{"PAYMENT METHOD For Sale", "Cash", "05/01/24 at 03:30 PM", "CAD $20.00"}
                          << QStringList{"Tip", "Decline"};

    auto split = cartOf({line(QStringLiteral("Port"), 1, 42.5)});
    split->payment_schedule << payment(QStringLiteral("Cash"), 22.5) << payment(QStringLiteral("Debit"), 20);
    QTest::newRow("split with a live tip")
        << split << std::optional(reply("Sale", "Success", cardPayment("DEBIT"), cardHost("2.00"), kEmv))
        << QStringList{"Tip $2.00", "Total $44.50", "CAD $22.00", "CAD $22.50", "Bank Code: 000 | ISO Response Code: 00"}
        << QStringList{"CAD $24.50", "CAD $20.00", "CAD $24.00"};

    auto empty = cartOf({line(QStringLiteral("Cava"), 1, 20)});
    QTest::newRow("declined live reply")
        << empty << std::optional(reply("Sale", "Failed", cardPayment("VISA"), cardHost(), kEmv, "51"))
        << QStringList{"PAYMENT METHOD For Sale", "Payment declined - Error code: 51", "VISA (TAP)", "************4321",
                       "Sequence Number : 0007"}
        << QStringList{"Invoice Number"};
    QTest::newRow("no rows, no reply") << empty << std::optional<PaymentTerminal>()
                                       << QStringList{"PAYMENT METHOD Decline", "Payment declined - Error code:"}
                                       << QStringList{"************", "For Sale"};

    QTest::newRow("live card details")
        << empty << std::optional(reply("Sale", "Success", cardPayment("VISA"), cardHost(), kEmv))
        << QStringList{"PAYMENT METHOD For Sale", "VISA (TAP)", "************4321", "Expiry Date: **/**", "APPROVED",
                       "2024-05-01 15:30:00", "Invoice Number : 42", "Sequence Number : 0007", "TVR: 0000008000",
                       "TSI: E800", "AID: A0000000031010", "CAD $20.00"}
        << QStringList{"Bank Code", "12/27", "declined"};

    Json full = cardPayment("VISA");
    full["maskedPan"] = "4111111111111111";
    QTest::newRow("full card number")
        << empty << std::optional(reply("Sale", "Success", full, cardHost(), kEmv))
        << QStringList{"************1111"} << QStringList{"4111111111111111", "12/27"};

    auto stored = cartOf({line(QStringLiteral("Brut"), 1, 20)});
    PaymentSchedule card = payment(QStringLiteral("Credit Card"), 20);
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
    card.payment_transaction_result = QString::fromUtf8(json::dump(storedReply));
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
    const QString pdf = build(cart, live);
    QVERIFY(!pdf.isEmpty());
    const QString text = flatText(pdf);
    for (const QString &e : expected) QVERIFY2(text.contains(e), qPrintable(e + "\n" + text));
    for (const QString &a : absent) QVERIFY2(!text.contains(a), qPrintable(a + "\n" + text));
    // The sections in order.
    const QStringList order = {"PAID RECEIPT", "Subtotal", "Total", "PAYMENT METHOD", "Customer Copy", "Return Policy",
                               "Powered By"};
    qsizetype at = 0;
    for (const QString &s : order) {
      const qsizetype next = text.indexOf(s, at);
      QVERIFY2(next >= 0, qPrintable(s));
      at = next;
    }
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
  }

  void labels_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("fr") << "fr" << QStringList{"REÇU PAYÉ", "Copie client", "Alimenté par", "Taxe totale"};
    QTest::newRow("es: English texts") << "es" << QStringList{"PAID RECEIPT", "Customer Copy", "Powered By", "Subtotal"};
    QTest::newRow("de: English texts") << "de" << QStringList{"PAID RECEIPT", "Customer Copy", "Redeem Points"};
  }
  void labels() {
    QFETCH(QString, language);
    QFETCH(QStringList, expected);
    AppTranslations::setCurrentLanguage(language);
    const QString text = flatText(build(cartOf({line(QStringLiteral("Gamay"), 1, 9)})));
    for (const QString &e : expected) QVERIFY2(text.contains(e), qPrintable(e + "\n" + text));
    for (const char *key : {"paidReceipt", "subTotal", "customerCopy", "poweredBy"})
      QVERIFY2(!text.contains(QString::fromLatin1(key)), key);
  }

  void barcode_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("dashes: Code 93") << "ACC-PSINV-2026-00001" << "CODE-93:ACC-PSINV-2026-00001";
    QTest::newRow("underscore: Code 128") << "SINV_0001" << "CODE-128:SINV_0001";
    QTest::newRow("digits: Code 93") << "20240507090503" << "CODE-93:20240507090503";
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
      QCOMPARE(codes, QStringList{decoded});
    }
  }

  void returnPolicy() {
    const QString builtIn = flatText(build(cartOf({line(QStringLiteral("Mead"), 1, 12)})));
    for (const char *start : {"• Unopened products", "• Defective or spoiled", "• Non-Alcoholic Wine", "• Clearance items",
                              "Maple Cellars Return Policy", "At Maple Cellars, a return is accepted on these conditions:",
                              "ALL SALES ARE FINAL, NO REFUNDS OR EXCHANGES"})
      QVERIFY2(builtIn.contains(QString::fromUtf8(start)), start);

    ProductStorageImp::init().saveInvoiceConfiguration(
        Json{{"INVOICE_CONFIG_REFUND_POLICY", "Keep your receipt.\nNo returns after 7 days."}});
    const QString configured = flatText(build(cartOf({line(QStringLiteral("Mead"), 1, 12)})));
    QVERIFY(configured.contains(QStringLiteral("• Keep your receipt.")));
    QVERIFY(configured.contains(QStringLiteral("• No returns after 7 days.")));
    QCOMPARE(configured.count(QStringLiteral("•")), 2);
  }

  void logo() {
    LocalBackOffice office;
    QVERIFY2(office.start(), qPrintable(office.errorString()));
    office.applyEnvironment();
    Environment::loadFromMap({{"APP_NAME", "Veltora POS"}, {"STORE_NAME", "Maple Cellars"}});
    const QImage builtIn(assetFile(QStringLiteral("assets/images/png/Veltora_Recipt_logo.png")));
    QVERIFY(!builtIn.isNull());
    const QString host = office.host(QStringLiteral("SERVER_HOST"));
    const auto useLogo = [](const QString &address) {
      ProductStorageImp::init().saveInvoiceConfiguration(Json{{"INVOICE_CONFIG_LOGO", address.toStdString()}});
      clearInvoiceLogoCache();
    };
    const auto requests = [&office] { return office.journal(QStringLiteral("SERVER_HOST")).size(); };

    // Fetched once, then cached.
    office.clearJournal();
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
    QTest::addColumn<QString>("creation"); // local "yyyy-MM-dd HH:mm", or "now"
    QTest::newRow("no items: the invoice is the line")
        << QByteArray(R"({"name":"SINV_1","item_name":"Pinot","qty":2,"base_amount":7,"amount":14,"payments":[],
                          "creation":"2024-05-01 09:15:00"})")
        << 1 << 0 << "2024-05-01 09:15";
    QTest::newRow("no payments: the invoice is the row")
        << QByteArray(R"({"name":"SINV_2","items":[],"mode_of_payment":"Cash","amount":"12.5",
                          "creation":"2024-05-01T13:15:00Z"})")
        << 0 << 1 << "2024-05-01 09:15";
    QTest::newRow("date only") << QByteArray(R"({"items":[],"payments":[],"creation":"2024-05-01"})") << 0 << 0
                               << "2024-05-01 00:00";
    QTest::newRow("offline form") << QByteArray(R"({"items":[],"payments":[],"creation":"May 07, 2024 | 09:05:03"})")
                                  << 0 << 0 << "2024-05-07 09:05";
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
      QCOMPARE(cart.payment_schedule.first().modifiedText.isEmpty(), false);
    }
  }

  void mappedDiscountPrints() {
    const Json invoice = {{"name", "SINV_3"},
                          {"discount_amount", 0},
                          {"items", {{{"item_name", "Chianti"}, {"qty", 1}, {"base_amount", 20}, {"amount", 17},
                                      {"discount_amount", 3}}}},
                          {"payments", Json::array()}};
    const TotalCartData cart = mapInvoiceDataAsCartData(invoice);
    QCOMPARE(cart.items.first().discount, 3.0);
    QCOMPARE(cart.reward_redeem_amount, Json(""));
    const QString text = flatText(build(std::make_shared<TotalCartData>(cart)));
    QVERIFY(text.contains(QStringLiteral("Product Discount: -$3.00")));
    QVERIFY(text.contains(QStringLiteral("Promotions Applied")));
  }

  void mapInvoiceRefusesWrongKinds() {
    QVERIFY_THROWS_EXCEPTION(std::exception, mapInvoiceDataAsCartData(Json{{"items", Json::array()}, {"grand_total", Json::array()}}));
    QVERIFY_THROWS_EXCEPTION(std::exception, mapInvoiceDataAsCartData(Json{{"items", {{{"qty", "two"}}}}}));
    QVERIFY_THROWS_EXCEPTION(std::exception, mapInvoiceDataAsCartData(Json{{"items", "none"}}));
  }
};

QTEST_MAIN(TestReceiptPdf)
#include "test_receipt_pdf.moc"
