// The printers as a private CUPS lists them: the cups-pdf queue is the default and ready, the stopped queue is
// not available, device addresses never carry a user or password, and a long list comes back whole; the printer
// controller and the Printers tab over the same queues. Skipped with the reason where cupsd cannot run.
#include <QtTest>
#include <QPainter>
#include <QPdfWriter>

#include "app/components/modal_dialog.h"
#include "app/components/overlay_layer.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/setting_screen/printers_screen/printers_screen.h"
#include "core/json.h"
#include "core/registry.h"
#include "printing/cups_printing.h"
#include "support/cups_queue.h"
#include "support/temp_stores.h"
#include "utils/local_storage/key_value_store.h"
#include "support/wait_task.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "utils/printer_utils/printer_utils.h"

namespace {
const engine::PrinterInfo *findPrinter(const QList<engine::PrinterInfo> &list, const QString &name) {
  for (const engine::PrinterInfo &p : list)
    if (p.name == name) return &p;
  return nullptr;
}
// A pointer into a temporary list would dangle once the statement ends.
const engine::PrinterInfo *findPrinter(QList<engine::PrinterInfo> &&, const QString &) = delete;
} // namespace

class TestPrintersCups : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

  CupsQueue m_cups;
  CupsPrinting m_printing;
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences};
  // A home of its own: libcups reads the user's printer instances from ~/.cups/lpoptions. With an instance there,
  // libcups's list no longer flags the default printer: the listing must still name it.
  QTemporaryDir m_home;
  QByteArray m_previousHome;

private Q_SLOTS:
  void initTestCase() {
    if (!m_cups.start()) QSKIP(qPrintable(m_cups.whyNot()));
    m_previousHome = qgetenv("HOME");
    QVERIFY(QDir(m_home.path()).mkpath(".cups"));
    QFile lpoptions(m_home.filePath(".cups/lpoptions"));
    QVERIFY(lpoptions.open(QIODevice::WriteOnly));
    lpoptions.write(QByteArray("Dest ") + CupsQueue::kReceiptQueue + "/twice copies=2\n");
    lpoptions.close();
    qputenv("HOME", QFile::encodeName(m_home.path()));
    printer_utils::setPrintingService(&m_printing);
    QVERIFY(m_stores.open());
    registerTerminalControllers();
  }
  void cleanupTestCase() {
    m_guard.reset();
    m_stores.close();
    if (!m_previousHome.isEmpty()) qputenv("HOME", m_previousHome);
    m_cups.stop();
  }

  void credentialsAreStrippedFromAddresses_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user and password") << "smb://alice:secret@host/q" << "smb://host/q";
    QTest::newRow("user only") << "ipp://alice@printer.local:631/ipp/print" << "ipp://printer.local:631/ipp/print";
    QTest::newRow("at sign in the path") << "socket://10.0.0.5:9100/a@b" << "socket://10.0.0.5:9100/a@b";
    QTest::newRow("at sign in the password") << "lpd://bob:p@ss@host/queue" << "lpd://host/queue";
    QTest::newRow("no authority") << "cups-pdf:/" << "cups-pdf:/";
    QTest::newRow("query") << "usb://Star/TSP143?serial=12@3" << "usb://Star/TSP143?serial=12@3";
    QTest::newRow("empty") << "" << "";
  }
  void credentialsAreStrippedFromAddresses() {
    QFETCH(QString, uri);
    QFETCH(QString, shown);
    QCOMPARE(CupsPrinting::withoutCredentials(uri), shown);
  }

  void listsTheReceiptQueueAsTheReadyDefault() {
    const QList<engine::PrinterInfo> list = m_printing.listPrinters();
    const engine::PrinterInfo *receipt = findPrinter(list, CupsQueue::kReceiptQueue);
    QVERIFY(receipt);
    QVERIFY(receipt->isDefault);
    QVERIFY(receipt->available);
    QVERIFY2(receipt->model.contains("CUPS-PDF", Qt::CaseInsensitive), qPrintable(receipt->model));
    QVERIFY2(receipt->address.startsWith("cups-pdf:/"), qPrintable(receipt->address));
    QCOMPARE(m_printing.defaultPrinter(), QString::fromLatin1(CupsQueue::kReceiptQueue));
  }

  void theStoppedQueueIsUnavailableAndShowsNoCredentials() {
    const QList<engine::PrinterInfo> list = m_printing.listPrinters();
    const engine::PrinterInfo *stopped = findPrinter(list, CupsQueue::kStoppedQueue);
    QVERIFY(stopped);
    QVERIFY(!stopped->available);
    QVERIFY(!stopped->isDefault);
    QCOMPARE(stopped->address, QStringLiteral("socket://127.0.0.1:9"));
  }

  void aQueueNotAcceptingJobsIsUnavailable() {
    QVERIFY2(m_cups.sandbox().addRawQueue("Rejecting", "socket://127.0.0.1:9"), qPrintable(m_cups.sandbox().whyNot()));
    QProcess reject;
    reject.start("cupsreject", {"-h", m_cups.sandbox().socketPath(), "Rejecting"});
    QVERIFY(reject.waitForFinished(15000));
    QCOMPARE(reject.exitCode(), 0);
    const QList<engine::PrinterInfo> printers = m_printing.listPrinters();
    const engine::PrinterInfo *p = findPrinter(printers, "Rejecting");
    QVERIFY(p);
    QVERIFY(!p->available);
    QVERIFY(m_cups.sandbox().removeQueue("Rejecting"));
  }

  // Far more records than a fixed 8 KB buffer of printer records would hold: every one comes back.
  void aLongListComesBackWhole() {
    QStringList added;
    for (int i = 0; i < 40; ++i) {
      const QString name = QStringLiteral("Front_Counter_Receipt_Printer_With_A_Long_Name_%1").arg(i, 2, 10, QLatin1Char('0'));
      QVERIFY2(m_cups.sandbox().addRawQueue(name, "socket://127.0.0.1:9"), qPrintable(m_cups.sandbox().whyNot()));
      added << name;
    }
    const QList<engine::PrinterInfo> list = m_printing.listPrinters();
    QStringList names;
    for (const engine::PrinterInfo &p : list) names << p.name;
    for (const QString &name : added) QVERIFY2(names.contains(name), qPrintable(name));
    const printer_utils::PrinterListing found = waitOrThrow(printer_utils::listPrintersAsync());
    QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
    QCOMPARE(found.printers.size(), list.size());
    for (const QString &name : added) QVERIFY(m_cups.sandbox().removeQueue(name));
  }

  // The printers a screen lists are every queue and instance; the drawer kick's Star printers are the queues whose
  // make and model names a Star driver.
  void listingNamesEveryQueueAndStarFilterNeedsAStarDriver() {
    const auto names = [](const printer_utils::PrinterListing &listing) {
      QStringList out;
      for (const engine::PrinterInfo &p : listing.printers) out << p.name;
      out.sort();
      return out;
    };
    printer_utils::forgetListing();
    QCOMPARE(names(waitOrThrow(printer_utils::listPrintersAsync())),
             QStringList({CupsQueue::kReceiptQueue, QString::fromLatin1(CupsQueue::kReceiptQueue) + "/twice",
                          CupsQueue::kStoppedQueue}));
    printer_utils::forgetListing();
    QCOMPARE(names(waitOrThrow(printer_utils::findStarPrinters())), QStringList());
    QVERIFY2(m_cups.sandbox().addModelQueue("Counter", "socket://127.0.0.1:9", "Star TSP143"),
             qPrintable(m_cups.sandbox().whyNot()));
    const printer_utils::PrinterListing star = waitOrThrow(printer_utils::findStarPrinters());
    QCOMPARE(names(star), QStringList({"Counter"}));
    QVERIFY(star.readNow);
    QVERIFY(m_cups.sandbox().removeQueue("Counter"));
  }

  void aPdfJobLandsInThePdfFolderUnderItsTitle() {
    QTemporaryFile pdf;
    QVERIFY(pdf.open());
    {
      QPdfWriter writer(pdf.fileName());
      writer.setResolution(72);
      writer.setPageSize(QPageSize(QSizeF(216, 300), QPageSize::Point));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      QPainter painter(&writer);
      painter.drawText(QPointF(12, 40), QStringLiteral("Queue check"));
    }
    QString error;
    const int job = m_printing.printPdf(m_printing.defaultPrinter(), pdf.fileName(), "queue_check_1", 216, 300, &error);
    QVERIFY2(job > 0, qPrintable(error));
    QVERIFY(!m_cups.waitForPdf("queue_check_1").isEmpty());

    // An instance is listed as "queue/instance" and prints on its queue.
    const QString instance = QString::fromLatin1(CupsQueue::kReceiptQueue) + "/twice";
    const QList<engine::PrinterInfo> printers = m_printing.listPrinters();
    const engine::PrinterInfo *listed = findPrinter(printers, instance);
    QVERIFY(listed);
    QVERIFY(!listed->isDefault);
    QVERIFY(listed->available);
    const int second = m_printing.printPdf(instance, pdf.fileName(), "queue_check_2", 216, 300, &error);
    QVERIFY2(second > 0, qPrintable(error));
    QVERIFY(!m_cups.waitForPdf("queue_check_2").isEmpty());
  }

  // The default queue is listed, so a connected listed queue stays connected through a reload.
  void theControllerKeepsAConnectedQueueWhileTheDefaultIsListed() {
    auto *printers = Get::find<PrinterController>();
    waitOrThrow(printers->refreshPrinters());
    PrinterModel stopped;
    for (const PrinterModel &p : printers->printerList.value())
      if (p.id == CupsQueue::kStoppedQueue) stopped = p;
    QCOMPARE(stopped.interface, QStringLiteral("socket://127.0.0.1:9"));
    printers->updateConnectedPrinter(stopped);
    waitOrThrow(printers->refreshPrinters());
    QVERIFY(printers->connectedPrinter.value());
    QCOMPARE(printers->connectedPrinter.value()->id, QString::fromLatin1(CupsQueue::kStoppedQueue));
    QCOMPARE(printers->getDefaultPrinter(), QString::fromLatin1(CupsQueue::kReceiptQueue));
    printers->disconnectPrinter();
  }

  void theTabShowsTheStoppedQueueRedAndNoCredentials() {
    QWidget host;
    host.resize(1280, 720);
    overlay::setDefaultHost(&host);
    auto *screen = new PrintersScreen(&host);
    screen->resize(host.size());
    host.show();
    const auto markOf = [screen](const QString &name) -> QColor {
      for (QFrame *row : screen->findChildren<QFrame *>(QStringLiteral("systemPrinterRow"))) {
        auto *label = row->findChild<QLabel *>(QStringLiteral("printerName"));
        if (row->isVisible() && label && label->text().remove(QChar(0x200B)) == name)
          return row->findChild<QWidget *>(QStringLiteral("printerStatusMark"))->property("statusColor").value<QColor>();
      }
      return QColor();
    };
    QTRY_VERIFY(markOf(CupsQueue::kStoppedQueue).isValid());
    QCOMPARE(markOf(CupsQueue::kStoppedQueue), QColor::fromRgb(0xC62828));
    QCOMPARE(markOf(CupsQueue::kReceiptQueue), QColor::fromRgb(0x9E9E9E)); // cups-pdf:/ is no USB or network address

    screen->selectTab(TabOptions::SavedPrinters);
    PrinterContainer *tile = nullptr;
    QTRY_VERIFY([&] {
      for (PrinterContainer *t : screen->findChildren<PrinterContainer *>())
        if (t->isVisible() && t->printer().id == CupsQueue::kStoppedQueue) tile = t;
      return tile != nullptr;
    }());
    QTest::mouseClick(tile->editButton(), Qt::LeftButton);
    const QList<DialogBarrier *> open = DialogBarrier::openDialogs(&host);
    QVERIFY(!open.isEmpty());
    QStringList values;
    for (PrinterInfo *info : open.last()->content()->findChildren<PrinterInfo *>()) values << info->value();
    QCOMPARE(values.value(2), QStringLiteral("socket://127.0.0.1:9"));
    closeAllDialogs();
    overlay::setDefaultHost(nullptr);
  }
};

QTEST_MAIN(TestPrintersCups)
#include "test_printers_cups.moc"
