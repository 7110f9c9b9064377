#include <QtTest>
#include <QCoroTask>
#include <QRandomGenerator>
#include <cstring>
#include <memory>
#include <stdexcept>
#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "core/clock.h"
#include "core/json.h"
#include "core/navigator.h"
#include "core/json_keeping.h"
#include "core/money.h"
#include "core/observable.h"
#include "core/on_worker.h"
#include "core/real_text.h"
#include "core/shown_text.h"
#include "core/registry.h"
#include "core/task.h"

class TestCore : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // A request that ends after the suite's or the window's notifier went (the transport drained at the very end)
  // hides its busy overlay through Notifier::instance(): a notifier, navigator or clock that goes is no longer
  // handed out, and one that is not the instance leaves the instance alone.
  void anInstanceThatGoesIsNoLongerHandedOut() {
    struct Quiet : Notifier {
      void showToast(const QString &, const QString &, const QString &) override {}
      void showBusy() override {}
      void hideBusy() override {}
    };
    auto kept = std::make_unique<Quiet>();
    Notifier::setInstance(kept.get());
    { Quiet other; }
    QCOMPARE(Notifier::instance(), kept.get());
    kept.reset();
    QCOMPARE(Notifier::instance(), nullptr);

    const QDateTime fixed(QDate(2001, 3, 1), QTime(9, 0), QTimeZone::utc());
    auto clock = std::make_unique<FixedClock>(fixed);
    Clock::setInstance(clock.get());
    QCOMPARE(Clock::instance()->now(), fixed);
    clock.reset();
    QVERIFY(Clock::instance()->now() != fixed); // the system clock again
  }
  // Texts from outside lose the characters that steer direction, and nothing else.
  void shownTextLeavesOutDirectionControls_data() {
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("Blue Dream 3.5g") << QStringLiteral("Blue Dream 3.5g");
    QTest::newRow("override") << QString::fromUtf16(u"\u202Eoverride LTR") << QStringLiteral("override LTR");
    QTest::newRow("every control") << QString::fromUtf16(u"\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee\u2066f\u2067g\u2068h\u2069i\u200Ej\u200Fk\u061Cl")
                                   << QStringLiteral("abcdefghijkl");
    QTest::newRow("only controls") << QString::fromUtf16(u"\u202E\u2066") << QString();
    QTest::newRow("right-to-left letters stay") << QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD 1")
                                                << QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD 1");
    QTest::newRow("zero-width joiner stays") << QString::fromUtf16(u"a\u200Db") << QString::fromUtf16(u"a\u200Db");
    // Control characters: a break keeps the words apart on one line, the others (boxes in a font) go.
    QTest::newRow("newline") << QStringLiteral("Blue\nDream") << QStringLiteral("Blue Dream");
    QTest::newRow("CR LF and a tab") << QStringLiteral("Blue\r\n\tDream") << QStringLiteral("Blue Dream");
    QTest::newRow("line and paragraph separators") << QString::fromUtf16(u"a\u2028b\u2029c\u0085d")
                                                   << QStringLiteral("a b c d");
    // (The length is given: the text holds a NUL.)
    QTest::newRow("bell, escape, NUL, DEL and C1") << QString::fromUtf16(u"G\u0007e\u001Bl\u0000a\u007Ft\u0090o", 11)
                                                   << QStringLiteral("Gelato");
    QTest::newRow("breaks and controls in a run") << QString::fromUtf16(u"Blue\n\u0007\u202E\r\nDream")
                                                  << QStringLiteral("Blue Dream");
    QTest::newRow("a blank before a break") << QStringLiteral("Blue \nDream") << QStringLiteral("Blue Dream");
    QTest::newRow("nothing to show") << QString::fromUtf16(u"\n\u202E\t\u0007") << QStringLiteral(" ");
    // Characters that show nothing go: a name made only of them is no name.
    QTest::newRow("zero-width space and byte-order mark only") << QString::fromUtf16(u"\u200B\uFEFF\u200B") << QString();
    QTest::newRow("every zero-width character") << QString::fromUtf16(u"\u200B\u200C\u200D\u2060\uFEFF") << QString();
    QTest::newRow("invisible inside a name") << QString::fromUtf16(u"Blu\u200Be\u00AD Dr\u2060eam\u2061\uFEFF")
                                             << QStringLiteral("Blue Dream");
    QTest::newRow("tags") << QString::fromUtf16(u"Gift\U000E0041\U000E0042\U000E007F") << QStringLiteral("Gift");
    QTest::newRow("Hangul fillers") << QString::fromUtf16(u"\u3164\uFFA0\u115F") << QString();
    QTest::newRow("blanks around a zero-width space") << QString::fromUtf16(u" \u200B\u00A0") << QString::fromUtf16(u" \u00A0");
    QTest::newRow("joiner at an end goes") << QString::fromUtf16(u"\u200Da\u200C") << QStringLiteral("a");
    QTest::newRow("joiner beside a blank goes") << QString::fromUtf16(u"a \u200D b") << QStringLiteral("a  b");
    QTest::newRow("emoji sequence keeps its joiners") << QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467")
                                                     << QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QTest::newRow("a number mark stays") << QString::fromUtf16(u"\u0600\u0661") << QString::fromUtf16(u"\u0600\u0661");
    QTest::newRow("invisible in a run of breaks") << QString::fromUtf16(u"Blue\n\u200B\r\nDream") << QStringLiteral("Blue Dream");
  }
  void shownTextLeavesOutDirectionControls() {
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    QCOMPARE(shown_text::neutralised(sent), shown);
    // The log carries what the screens show; a text that shows nothing is not a name.
    QCOMPARE(shown_text::logged(sent), shown);
    QCOMPARE(shown_text::isReadable(sent), !shown.trimmed().isEmpty());
  }

  // A name inside other words is cut to the length given, whole characters and an ellipsis; what fits stays
  // whole; the log carries at most kLoggedLength characters of a name, on one line.
  void briefNamesFitTheirLine_data() {
    QTest::addColumn<QString>("sent");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("shown");
    QTest::newRow("fits") << QStringLiteral("Airport Kiosk") << 60 << QStringLiteral("Airport Kiosk");
    QTest::newRow("exactly the length") << QStringLiteral("abcdef") << 6 << QStringLiteral("abcdef");
    QTest::newRow("one over") << QStringLiteral("abcdefg") << 6 << QString::fromUtf16(u"abcde\u2026");
    QTest::newRow("neutralised and trimmed first") << QString::fromUtf16(u" \u202Eab\ncd\u0007 ") << 60 << QStringLiteral("ab cd");
    QTest::newRow("no blank before the ellipsis") << QStringLiteral("abcd efgh") << 6 << QString::fromUtf16(u"abcd\u2026");
    QTest::newRow("whole characters") << QString::fromUtf16(u"e\u0301e\u0301e\u0301\U0001F600\U0001F600") << 4
                                      << QString::fromUtf16(u"e\u0301e\u0301e\u0301\u2026");
    QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('W')) << 60 << QString(59, QLatin1Char('W')) + QChar(0x2026);
    QTest::newRow("zero-width only") << QString::fromUtf16(u"\u200B\u200B") << 60 << QString();
  }
  void briefNamesFitTheirLine() {
    QFETCH(QString, sent);
    QFETCH(int, max);
    QFETCH(QString, shown);
    QCOMPARE(shown_text::brief(sent, max), shown);
  }
  void loggedNamesAreCut() {
    const QString name = QStringLiteral("Bitcoin\npos.auth: signed in as admin") + QString(10000, QLatin1Char('x'));
    const QString line = shown_text::logged(name);
    QCOMPARE(line.size(), shown_text::kLoggedLength);
    QVERIFY(line.startsWith(QStringLiteral("Bitcoin pos.auth: signed in as admin")));
    QVERIFY(line.endsWith(QChar(0x2026)));
    QVERIFY(!line.contains(QLatin1Char('\n')));
  }

  // A text of several lines keeps its lines (one "\n" for each break of any kind) and loses the rest.
  void shownLinesKeepTheirBreaks() {
    QCOMPARE(shown_text::neutralisedLines(QStringLiteral("12 Main St\r\nSuite 4\rSpringfield")),
             QStringLiteral("12 Main St\nSuite 4\nSpringfield"));
    QCOMPARE(shown_text::neutralisedLines(QString::fromUtf16(u"a\u2028b\tc\u0007\u202Ed")), QStringLiteral("a\nb cd"));
    QCOMPARE(shown_text::neutralisedLines(QStringLiteral("plain")), QStringLiteral("plain"));
  }

  void round2_data() {
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.125") << 0.125 << 0.13 << "0.13";
    QTest::newRow("2.675") << 2.675 << 2.68 << "2.68";
    QTest::newRow("1.005") << 1.005 << 1.01 << "1.01";
    QTest::newRow("2.005") << 2.005 << 2.01 << "2.01";
    QTest::newRow("10% of 20.05") << 20.05 * 0.1 << 2.01 << "2.01";
    QTest::newRow("-0.005") << -0.005 << -0.01 << "-0.01";
    QTest::newRow("-0.125") << -0.125 << -0.13 << "-0.13";
    QTest::newRow("-4.4e-16") << -4.4e-16 << 0.0 << "0.00";
    QTest::newRow("3") << 3.0 << 3.0 << "3.00";
    QTest::newRow("1e6+0.015") << 1000000.015 << 1000000.02 << "1000000.02";
    QTest::newRow("9e15 whole dollars") << 9.0e15 << 9.0e15 << "9000000000000000.00";
    QTest::newRow("beyond whole cents") << 1.0e20 << 1.0e20 << "100000000000000000000.00";
    QTest::newRow("negative beyond whole cents") << -2.5e17 << -2.5e17 << "-250000000000000000.00";
  }
  void round2() {
    QFETCH(double, in);
    QFETCH(double, out);
    QFETCH(QString, text);
    const double r = money::round2(in);
    QCOMPARE(r, out);
    QVERIFY(!std::signbit(r) || r != 0.0);
    QCOMPARE(money::round2DisplayFixed(in), text);
  }
  void convertToDouble() {
    QCOMPARE(money::convertToDouble(Json("12.5")), 12.5);
    QCOMPARE(money::convertToDouble(Json(7)), 7.0);
    QVERIFY(std::isnan(money::convertToDouble(Json())));
    QVERIFY(std::isnan(money::convertToDouble(Json::array({1, 2}))));
    QVERIFY_THROWS_EXCEPTION(money::NotANumber, money::convertToDouble(Json("abc")));
    QCOMPARE(money::round2DisplayFixed(std::nan("")), QStringLiteral("NaN"));
    // Amounts past the range of whole cents saturate instead of wrapping to a wrong sign.
    QVERIFY(money::toCents(1.0e20) > 0);
    QVERIFY(money::toCents(-1.0e20) < 0);
  }
  // Every finite amount gives whole cents, clamped past their range (no throw, as readers of back-office
  // replies rely on); NaN and the infinities are refused with their own error.
  void toCentsHoldsTheRange_data() {
    QTest::addColumn<double>("in");
    QTest::addColumn<qint64>("cents");
    const qint64 top = std::numeric_limits<qint64>::max();
    const qint64 bottom = std::numeric_limits<qint64>::min() + 1;
    QTest::newRow("2.005 half away") << 2.005 << qint64(201);
    QTest::newRow("-2.005 half away") << -2.005 << qint64(-201);
    QTest::newRow("largest exact cents") << 9.0e15 << qint64(900000000000000000);
    QTest::newRow("1e17") << 1.0e17 << top;
    QTest::newRow("1e39") << 1.0e39 << top;
    QTest::newRow("-1e39") << -1.0e39 << bottom;
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << top;
    QTest::newRow("lowest double") << std::numeric_limits<double>::lowest() << bottom;
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min() << qint64(0);
  }
  void toCentsHoldsTheRange() {
    QFETCH(double, in);
    QFETCH(qint64, cents);
    QCOMPARE(money::toCents(in), cents);
  }
  void toCentsRefusesWhatIsNoNumber() {
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
      QVERIFY_THROWS_EXCEPTION(money::NotANumber, money::toCents(v));
    // The readers that take a reply's amounts keep going past such numbers.
    QVERIFY(money::sameCents(std::nan(""), 1.0) == false);
  }
  // The document builder gives what the library's own parser gives: same members in the same order, same
  // kinds of numbers, a repeated key in its first place with its last value, and no value for bad text.
  void parseMatchesTheLibrary_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("nested") << QByteArray("{\"b\":1,\"a\":[true,null,{\"z\":\"x\",\"y\":[]}],\"c\":{}}");
    QTest::newRow("numbers") << QByteArray("[0,-0,-7,18446744073709551615,123456789012345678901234567890,2.5e-3,-0.0,1E2]");
    QTest::newRow("texts") << QByteArray("{\"k\\u00e9\":\"\\u20ac \\ud83d\\ude00 \\\"q\\\" \\n\",\"\":\"\"}");
    QTest::newRow("scalar") << QByteArray(" \"just text\" ");
    QTest::newRow("repeated key, few") << QByteArray("{\"a\":1,\"b\":2,\"a\":{\"n\":[1,2]},\"c\":3}");
    QByteArray many = "{";
    for (int i = 0; i < 40; ++i) many += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    QTest::newRow("many keys") << QByteArray(many + "\"last\":[{\"x\":1}]}");
    QTest::newRow("repeated key, many") << QByteArray(many + "\"k7\":{\"again\":true},\"k39\":null}");
    QTest::newRow("deep") << (QByteArray(300, '[') + QByteArray(300, ']'));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("trailing text") << QByteArray("{} x");
    QTest::newRow("cut short") << QByteArray("{\"a\":[1,2");
    QTest::newRow("open text") << QByteArray("[\"abc");
    QTest::newRow("bad UTF-8") << QByteArray("[\"\xff\xfe\"]");
    QTest::newRow("comment") << QByteArray("[1 /* no */]");
    QTest::newRow("NaN") << QByteArray("[NaN]");
    QTest::newRow("number too large") << QByteArray("[1e400]");
  }
  void parseMatchesTheLibrary() {
    QFETCH(QByteArray, text);
    const Json expected = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    const std::optional<Json> got = json::parse(text);
    QCOMPARE(got.has_value(), !expected.is_discarded());
    if (!got) return;
    QCOMPARE(QByteArray::fromStdString(got->dump()), QByteArray::fromStdString(expected.dump()));
    QVERIFY(*got == expected);
    QCOMPARE(json::parse(text.toStdString())->dump(), expected.dump());
  }
  // Keeping some members of the top-level object: those members as the whole parse has them, in the text's order;
  // every other member dropped whatever it holds (nested objects and lists too); nested keys never filtered; any
  // text that is no JSON refused, also inside a dropped value; another top-level value built whole.
  void parseKeepingKeepsTheNamedMembers_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected"); // "refused": no value
    QTest::newRow("members kept in order") << QByteArray(R"({"b":1,"x":2,"a":"t","y":null})") << QByteArray(R"({"b":1,"a":"t"})");
    QTest::newRow("dropped containers") << QByteArray(R"({"x":{"a":[1,{"b":2}],"c":{}},"a":[{"x":1,"b":{"x":2}}],"y":[[],[[]]],"b":false})")
                                        << QByteArray(R"({"a":[{"x":1,"b":{"x":2}}],"b":false})");
    QTest::newRow("nothing named") << QByteArray(R"({"x":1,"y":[2]})") << QByteArray("{}");
    QTest::newRow("repeated key") << QByteArray(R"({"a":1,"x":[1],"a":2})") << QByteArray(R"({"a":2})");
    QTest::newRow("no JSON in a dropped value") << QByteArray(R"({"x":[1,,2],"a":1})") << QByteArray("refused");
    QTest::newRow("cut short in a dropped value") << QByteArray(R"({"a":1,"x":{"y":)") << QByteArray("refused");
    QTest::newRow("a list at the top") << QByteArray(R"([{"x":1,"a":2}])") << QByteArray(R"([{"x":1,"a":2}])");
    QTest::newRow("a scalar at the top") << QByteArray("12") << QByteArray("12");
  }
  void parseKeepingKeepsTheNamedMembers() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    const std::vector<std::string_view> keep{"a", "b"};
    const std::optional<Json> got = json::parseKeeping(text.constBegin(), text.constEnd(), keep);
    QCOMPARE(got.has_value(), expected != "refused");
    if (got) QCOMPARE(QByteArray::fromStdString(got->dump()), expected);
  }

  // A real as the documents write it: the shortest digits that read back, a point always, the exponent form
  // outside 1e-5 .. 1e15.
  void realText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 250.0 << "250.0";
    QTest::newRow("half") << -124.5 << "-124.5";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("negative zero") << -0.0 << "-0.0";
    QTest::newRow("a tenth") << 0.1 << "0.1";
    QTest::newRow("cents") << 12.35 << "12.35";
    QTest::newRow("sum of tenths") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("a ten-thousandth") << 1e-4 << "0.0001";
    QTest::newRow("below 1e-4") << 1e-5 << "1e-05";
    QTest::newRow("1e-7") << 1e-7 << "1e-07";
    QTest::newRow("digits and exponent") << -1.5e-7 << "-1.5e-07";
    QTest::newRow("largest fixed") << 123456789012345.0 << "123456789012345.0";
    QTest::newRow("1e15") << 1e15 << "1e+15";
    QTest::newRow("large") << 2.5e17 << "2.5e+17";
    QTest::newRow("three-digit exponent") << 1e300 << "1e+300";
    QTest::newRow("largest") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
    QTest::newRow("smallest") << std::numeric_limits<double>::denorm_min() << "5e-324";
    QTest::newRow("NaN") << std::nan("") << "null";
    QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << "null";
  }
  void realText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(::realText(value), text);
  }
  // The same text as a document writes, over every cent of a drawer's range and over random reals.
  void realTextIsTheDocumentsText() {
    const auto written = [](double v) { return QString::fromStdString(Json(v).dump()); };
    for (qint64 c = -1000000; c <= 1000000; ++c) {
      const double v = double(c) / 100.0;
      if (::realText(v) != written(v)) QFAIL(qPrintable(written(v)));
    }
    QRandomGenerator rng(20261215);
    for (int i = 0; i < 200000; ++i) {
      double v = 0;
      const quint64 bits = rng.generate64();
      std::memcpy(&v, &bits, sizeof v);
      if (::realText(v) != written(v)) QFAIL(qPrintable(written(v)));
    }
  }
  void allocateAddsUp() {
    const auto parts = money::allocate(100, {100, 100, 100});
    QCOMPARE(parts, (QList<money::Cents>{34, 33, 33}));
    const auto parts2 = money::allocate(200, {1050, 1200});
    QCOMPARE(parts2, (QList<money::Cents>{93, 107}));
  }
  // Background work (a download's pages) runs on threads below the calling thread's priority and gives back its
  // result or its exception; neither the calling thread nor the shared pool's threads are lowered.
  void backgroundWorkRunsBelowTheCallingThread() {
#if defined(Q_OS_LINUX)
    const auto niceOfThisThread = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); };
    const int here = niceOfThisThread();
    for (int i = 0; i < 4; ++i) { // each of the pool's threads, whichever takes the task
      const int background = onBackgroundWorker<int>(niceOfThisThread).result();
      QVERIFY2(background >= 10 && background >= here, qPrintable(QString::number(background)));
    }
    QCOMPARE(niceOfThisThread(), here);
    QCOMPARE(onWorker<int>(niceOfThisThread).result(), here);
#endif
    QCOMPARE(onBackgroundWorker<QString>([] { return QStringLiteral("page written"); }).result(), QStringLiteral("page written"));
    QFuture<int> failing = onBackgroundWorker<int>([]() -> int { throw std::runtime_error("unreadable page"); }).future();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, failing.waitForFinished());
  }

  // Awaited on the application's thread, a worker's result, or its exception, reaches the task on that thread.
  void awaitedWorkResumesOnTheAppThread() {
    auto run = []() -> QCoro::Task<QStringList> {
      QStringList seen;
      WorkerCall<int> page = onBackgroundWorker<int>([] { return 200; });
      const int rows = co_await page;
      seen << QString::number(rows) << (QThread::currentThread() == qApp->thread() ? "app thread" : "other thread");
      WorkerCall<int> failing = onWorker<int>([]() -> int { throw std::runtime_error("unreadable page"); });
      try {
        co_await failing;
        seen << "no exception";
      } catch (const std::runtime_error &e) {
        seen << QString::fromUtf8(e.what()) << (QThread::currentThread() == qApp->thread() ? "app thread" : "other thread");
      }
      co_return seen;
    };
    QCOMPARE(QCoro::waitFor(run()), (QStringList{"200", "app thread", "unreadable page", "app thread"}));
  }

  void registryPutSameIsNoOp() {
    auto *o = new RxBool(false);
    QCOMPARE(Get::put(o), o);
    QCOMPARE(Get::put(o), o);
    QCOMPARE(Get::find<RxBool>(), o);
    Get::reset();
    QVERIFY(!Get::isRegistered<RxBool>());
  }
  void observableEmitsOnChangeOnly() {
    RxInt v(1);
    int n = 0;
    connect(&v, &ObservableBase::changed, this, [&] { ++n; });
    v = 1;
    v = 2;
    v = 2;
    QCOMPARE(n, 1);
  }
  void startedTaskFailureIsCaught() {
    QString seen;
    setTaskFailureSink([&](const QString &, const QString &e) { seen = e; });
    startTask([]() -> QCoro::Task<void> {
      co_await delay(1);
      throw std::runtime_error("boom");
    }());
    QTRY_COMPARE(seen, QStringLiteral("boom"));
    setTaskFailureSink(nullptr);
  }
};

QTEST_MAIN(TestCore)
#include "test_core.moc"
