// The local back office at a generated catalogue of each size (1k, 10k, 50k and 100k items by default;
// `--sizes=1000,100000` chooses): how long it takes to be ready, and its answer to the pricing calls a sale
// makes (`POST promotions/apply`, `POST invoices/taxes/calculate`) the first time after it started and the
// times after, over HTTPS from this process. A cart's pricing finds its items by their codes; the terminal's
// checkout gives the promotions call a 5 s allowance, so a first call past it charges list price. Then the
// first look-up by an item's code (`GET items/mobile-app?item_code=`). Prints figures;
// asserts nothing.
//
//   ninja -C build bench_back_office fake_backoffice && build/bin/bench_back_office [--sizes=100000]
#include "core/json.h"
#include "support/local_back_office.h"
#include "bench/bench_sizes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Answer {
  int status = 0;
  double ms = 0;
};

// One request over HTTPS, timed from its sending to its whole answer.
Answer timedCall(const QByteArray &method, const QString &url, const QByteArray &body = QByteArray()) {
  QNetworkAccessManager nam;
  QNetworkRequest request{QUrl(url)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setTransferTimeout(60000);
  QElapsedTimer t;
  t.start();
  QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->readAll();
  Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), double(t.nsecsElapsed()) / 1e6};
  reply->deleteLater();
  return a;
}

// A cart of three lines: the first item, one from the middle and the last of the catalogue.
QByteArray cartOf(int size) {
  const auto code = [](int n) { return QStringLiteral("ITM-%1").arg(n, 6, 10, QLatin1Char('0')); };
  return QStringLiteral(R"({"warehouse_id":"WH-001","cart_items":[{"id":"%1","subTotal":10.0},)"
                        R"({"id":"%2","subTotal":10.0},{"id":"%3","subTotal":10.0}]})")
      .arg(code(1), code(std::max(1, size / 2)), code(size))
      .toUtf8();
}

void BM_PricingCalls(benchmark::State &state) {
  const int size = int(state.range(0));
  double readyMs = 0, promotionsFirst = 0, promotionsNext = 0, taxesFirst = 0, taxesNext = 0, lookUpFirst = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    LocalBackOffice office;
    if (!office.start({.catalogueSize = size, .seed = 5, .demo = false, .fixturesDir = {}, .stateDir = {}}))
      return state.SkipWithError("the local back office did not start");
    readyMs = double(t.nsecsElapsed()) / 1e6;
    office.applyEnvironment();
    const QByteArray cart = cartOf(size);
    const QString promotions = office.baseUrl(QStringLiteral("PROMOTIONS")) + QStringLiteral("promotions/apply");
    const QString taxes = office.baseUrl(QStringLiteral("INVOICE")) + QStringLiteral("invoices/taxes/calculate");
    const Answer p1 = timedCall("POST", promotions, cart);
    const Answer p2 = timedCall("POST", promotions, cart);
    const Answer t1 = timedCall("POST", taxes, cart);
    const Answer t2 = timedCall("POST", taxes, cart);
    const Answer l1 = timedCall("GET", office.baseUrl(QStringLiteral("CATALOGS")) +
                                           QStringLiteral("items/mobile-app?item_code=ITM-%1").arg(size, 6, 10, QLatin1Char('0')));
    if (p1.status != 200 || p2.status != 200 || t1.status != 200 || t2.status != 200 || l1.status != 200)
      return state.SkipWithError("a call was not answered with 200");
    promotionsFirst = p1.ms;
    promotionsNext = p2.ms;
    taxesFirst = t1.ms;
    taxesNext = t2.ms;
    lookUpFirst = l1.ms;
  }
  state.counters["ready_ms"] = readyMs;
  state.counters["promotions_first_ms"] = promotionsFirst;
  state.counters["promotions_next_ms"] = promotionsNext;
  state.counters["taxes_first_ms"] = taxesFirst;
  state.counters["taxes_next_ms"] = taxesNext;
  state.counters["look_up_first_ms"] = lookUpFirst;
  std::printf("back office %d items: ready %.0f ms | promotions first %.1f ms, next %.1f ms | taxes first %.1f ms, "
              "next %.1f ms | first look-up by code %.1f ms\n",
              size, readyMs, promotionsFirst, promotionsNext, taxesFirst, taxesNext, lookUpFirst);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("POS_FAKE_BACKOFFICE")) qputenv("POS_FAKE_BACKOFFICE", POS_FAKE_BACKOFFICE_PATH);
  const QList<int> sizes = bench::takeSizes(argc, argv);
  for (int size : sizes)
    benchmark::RegisterBenchmark("BM_PricingCalls", BM_PricingCalls)->Arg(size)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
