// Time to build a receipt PDF of 3 and of 40 lines (with a cash and a card payment, the barcode and the
// return policy), from loaded inputs: no store, no network, and the page's height in points (page_pt: as long
// as the content). Prints figures only. Finds the receipt fonts without POS_SOURCE_DIR.
// `--out=DIR` also writes the two receipts there (receipt_3.pdf, receipt_40.pdf) to look at.
#include "app/components/app_assets.h"
#include "app/components/pdf/pdf_utils_invoice.h"
#include "core/json.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<TotalCartData> cartOf(int lines) {
  auto cart = std::make_shared<TotalCartData>();
  cart->name = QStringLiteral("ACC-PSINV-2026-00042");
  cart->creation = QDateTime::currentDateTime();
  cart->company_address_display = QStringLiteral("Maple Cellars Downtown");
  cart->company_address = QStringLiteral("12 King St, Toronto");
  double total = 0;
  for (int i = 0; i < lines; ++i) {
    ProductItem p;
    p.item_name = QStringLiteral("Estate Pinot Noir %1 - 750 ml").arg(i + 1);
    p.item_group = QStringLiteral("Red Wine");
    p.catalog_sku = QStringLiteral("CAT-%1").arg(1000 + i);
    p.weight_per_unit = 750;
    p.qty = 1 + i % 3;
    p.base_amount = 18.5;
    p.discount = i % 4 == 0 ? 2.0 : 0.0;
    p.amount = p.base_amount * p.qty - p.discount;
    total += p.amount;
    cart->items << p;
  }
  cart->base_total = total;
  // Tax is 13 % of the lines' total and the grand total is 113 % of it: a total of 100 gives 13
  // tax and a grand total of 113.
  cart->total_taxes_and_charges = total * 0.13;
  cart->grand_total = total * 1.13;
  PaymentSchedule cash;
  cash.mode_of_payment = KeptValue(Json("Cash"));
  cash.payment_amount = 20;
  cash.modifiedText = QStringLiteral("05/01/24 at 03:30 PM");
  PaymentSchedule card;
  card.mode_of_payment = KeptValue(Json("Debit"));
  // The card pays the grand total less the cash amount, so the two payments add up to the grand
  // total.
  card.payment_amount = *cart->grand_total - 20;
  card.payment_transaction_id = QStringLiteral("9001");
  // The card payment's terminal response is kept as JSON text, as the receipt receives it.
  card.payment_transaction_result = QStringLiteral(
      R"({"data":{"response":"Sale","merchant_data":{"host":{"responseText":"APPROVED","tipAmount":"0.00"},)"
      R"("paymentType":{"cardType":"DEBIT","cardAcquisition":"TAP","maskedPan":"************4321"}}}})");
  cart->payment_schedule << cash << card;
  return cart;
}

// The images are loaded from the asset root; setAssetRoot() in main() decides that root, so the
// context must be built after it.
receipt::Context context() {
  receipt::Context c;
  c.logo = QImage(assetFile(QStringLiteral("assets/images/png/Veltora_Recipt_logo.png")));
  c.mark = QImage(assetFile(QStringLiteral("assets/images/png/Short_logo_Receipt.png")));
  c.policy = getReturnPolicy();
  c.firstName = QStringLiteral("Casey");
  c.appName = QStringLiteral("Veltora POS");
  c.storeName = QStringLiteral("Maple Cellars");
  c.now = QDateTime::currentDateTime();
  return c;
}

void BM_Receipt(benchmark::State &state) {
  const auto cart = cartOf(int(state.range(0)));
  const receipt::Context ctx = context();
  // `bytes` and `page` keep the values from the last build, and those are the ones reported.
  qint64 bytes = 0;
  QSizeF page;
  for (auto _ : state) {
    QString error;
    const QByteArray pdf = receipt::buildInvoicePdf(cart.get(), std::nullopt, ctx, &error, &page);
    if (pdf.isEmpty()) state.SkipWithError(qPrintable("the receipt was not built: " + error));
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf.constData());
  }
  // Size in kB is bytes / 1024.
  state.counters["pdf_kB"] = double(bytes) / 1024.0;
  state.counters["page_pt"] = page.height();
}
BENCHMARK(BM_Receipt)->Arg(3)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // Always offscreen, even if a platform is already set in the environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // When the receipt font is not under the current asset root, the root is set to the one given at
  // build time.
  if (!QFileInfo::exists(assetFile(QStringLiteral("assets/fonts/liberation/LiberationSans-Regular.ttf"))))
    setAssetRoot(QStringLiteral(POS_BENCH_ASSETS));
  QString out;
  // argv[i] + 6 skips "--out=", so "--out=/tmp/r" gives "/tmp/r".
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]).startsWith("--out=")) out = QString::fromLocal8Bit(argv[i] + 6);
  if (!out.isEmpty()) {
    // Both receipts are written before the benchmarks run; a file that cannot be opened is skipped
    // without a message.
    for (int lines : {3, 40}) {
      QFile f(QDir(out).filePath(QStringLiteral("receipt_%1.pdf").arg(lines)));
      if (f.open(QIODevice::WriteOnly)) f.write(receipt::buildInvoicePdf(cartOf(lines).get(), std::nullopt, context()));
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
