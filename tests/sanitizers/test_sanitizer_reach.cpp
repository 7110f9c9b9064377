// The sanitizer build checks every line a suite runs, the suite's own as well as the layers'. Each case runs this
// program again as a child that makes one fault on purpose, and checks that AddressSanitizer reported it, in the
// function where it happens:
// - a double of a product service defined in a suite (a printing service, as test_print_close's) that the
//   product's print worker is still in when the suite deletes it: the access after the deletion is the double's
//   own code, reported only when suites are compiled with the instrumentation;
// - a header template (row_reader.h, as the record readers and observable.h are) that both a library linked as the
//   layers are and this suite instantiate, read past the end by the library's call: reported only when the copy
//   the library runs is instrumented. A layer binds its calls to its own copy (lib/CMakeLists.txt), never to the
//   suite's.
// The sanitizer build only: in the ordinary build nothing can report a fault.
#include <QtTest>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <dlfcn.h>
#include <cstdio>
#include <vector>

#include "engine/services.h"
#include "reach_layer.h"
#include "row_reader.h"
#include "support/wait_task.h"
#include "utils/printer_utils/printer_utils.h"

namespace {

// A print server's double: the job is with the server until the suite has deleted the service, then the
// service counts the server's answer.
class HeldPrinting : public engine::PrintingService {
public:
  static inline QSemaphore started{0};
  static inline QSemaphore deleted{0};

  QList<engine::PrinterInfo> listPrinters() override { return {}; }
  QString defaultPrinter() override { return QString(); }
  int printPdf(const QString &, const QString &, const QString &, double, double, QString *) override { return 0; }
  bool printRaw(const QString &, const QByteArray &, QString *) override {
    started.release();
    deleted.acquire();
    ++m_answers; // in the deleted service
    return true;
  }

private:
  int m_answers = 0;
};

// The child's faults. Each returns 0 when nothing stopped it (the fault went unreported).
int printWorkerUsesADeletedDouble(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  auto *printing = new HeldPrinting;
  printer_utils::setPrintingService(printing);
  QCoro::Task<printer_utils::PrintOutcome> kick = printer_utils::printRawAsync(QStringLiteral("Star"), "\x07");
  if (!HeldPrinting::started.tryAcquire(1, 60000)) return 3;
  // The service's owner goes without closing the print work first.
  printer_utils::setPrintingService(nullptr);
  delete printing;
  HeldPrinting::deleted.release();
  (void)waitOrThrow(std::move(kick));
  printer_utils::closePrinting();
  return 0;
}

int layerReadsPastTheEnd() {
  std::vector<int> rows{1, 2, 3, 4};
  if (readRow(rows.data(), 3) != 4) return 3; // the suite's own copy, a row that is there
  std::printf("%d\n", reach_layer::rowAt(rows, qsizetype(rows.size())));
  return 0;
}

// What the child's AddressSanitizer said: the kind of fault and the functions of its first stack, innermost first.
struct Report {
  QString kind;
  QStringList frames;
  QString output;
};

Report runFault(const QString &fault) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The first report stops the child; the leaks a stopped child leaves are no fault of the case.
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=1:halt_on_error=1"));
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fault"), fault});
  Report report;
  if (!child.waitForFinished(120000)) {
    child.kill();
    child.waitForFinished();
  }
  report.output = QString::fromLocal8Bit(child.readAllStandardError() + child.readAllStandardOutput());
  static const QRegularExpression error(QStringLiteral("ERROR: AddressSanitizer: ([a-z-]+)"));
  const QRegularExpressionMatch found = error.match(report.output);
  if (!found.hasMatch()) return report;
  report.kind = found.captured(1);
  static const QRegularExpression frame(QStringLiteral("^\\s*#(\\d+) 0x[0-9a-f]+ in (.*)$"));
  const QStringList lines = report.output.mid(found.capturedEnd()).split(QLatin1Char('\n'));
  for (const QString &line : lines) {
    const QRegularExpressionMatch m = frame.match(line);
    if (!m.hasMatch()) {
      if (!report.frames.isEmpty()) break; // the first stack ended
      continue;
    }
    report.frames.append(m.captured(2));
  }
  return report;
}

} // namespace

class TestSanitizerReach : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
#ifndef POS_SANITIZED
    QSKIP("the ordinary build has no sanitizers to report a fault");
#endif
  }

  void aFaultIsReportedWhereItHappens_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("kind");
    // The first frames of the report, innermost first: the function and its file.
    QTest::addColumn<QStringList>("innermost");
    QTest::newRow("a product thread in a deleted double of a suite")
        << "use-after-free" << "heap-use-after-free"
        << QStringList{"printRaw .*/sanitizers/test_sanitizer_reach\\.cpp:", "/printer_utils/printer_utils\\.cpp:"};
    QTest::newRow("a layer's call of a header template the suite has too")
        << "read-past-end" << "heap-buffer-overflow"
        << QStringList{"readRow<int>.*/sanitizers/row_reader\\.h:", "rowAt.*/sanitizers/reach_layer\\.cpp:"};
  }
  void aFaultIsReportedWhereItHappens() {
    QFETCH(QString, fault);
    QFETCH(QString, kind);
    QFETCH(QStringList, innermost);
    const Report report = runFault(fault);
    QVERIFY2(report.kind == kind, qPrintable(QStringLiteral("no %1 reported:\n%2").arg(kind, report.output)));
    QVERIFY2(report.frames.size() >= innermost.size(), qPrintable(report.output));
    for (int i = 0; i < innermost.size(); ++i)
      QVERIFY2(report.frames[i].contains(QRegularExpression(innermost[i])), qPrintable(report.output));
  }

  // The layer's calls run the layer's copy of the template, the suite's its own: the suite's copy, whatever flags
  // it was compiled with, never stands in for the layer's.
  void aLayerRunsItsOwnCopyOfAHeaderTemplate() {
    Dl_info suite{};
    Dl_info layer{};
    QVERIFY(dladdr(reinterpret_cast<const void *>(&readRow<int>), &suite));
    QVERIFY(dladdr(reach_layer::readRowOfLayer(), &layer));
    QVERIFY2(QByteArray(layer.dli_fname).endsWith("libsanitizer_reach_layer.so"), layer.dli_fname);
    QVERIFY(suite.dli_fbase != layer.dli_fbase);
  }
};

int main(int argc, char **argv) {
  if (argc == 3 && qstrcmp(argv[1], "--fault") == 0) {
    const int unreported = qstrcmp(argv[2], "use-after-free") == 0 ? printWorkerUsesADeletedDouble(argc, argv)
                           : qstrcmp(argv[2], "read-past-end") == 0 ? layerReadsPastTheEnd()
                                                                     : 2;
    std::puts("the fault was not reported");
    return unreported;
  }
  QCoreApplication app(argc, argv);
  TestSanitizerReach test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_sanitizer_reach.moc"
