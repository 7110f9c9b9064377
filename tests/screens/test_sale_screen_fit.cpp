// The counter's screens at 1280 x 720 as a cashier reaches them: the checkout's Tender with two lines and a card
// and a cash payment entered (on screen without scrolling the summary, and it tenders), the cart's customer chip
// using the width its row has, the date field's drawn calendar icon and the payment terminal tab's refusal of an
// address that cannot be one. Real widgets, the local back office and the card terminal peer.
#include <QtTest>
#include <QFile>
#include <QScopeGuard>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/app_text_style.h"
#include "app/components/custom_date_picker.h"
#include "app/components/modal_dialog.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/pages/sales_screen/cart/cart_widget.h"
#include "app/pages/sales_screen/product_details/checkout_screen.h"
#include "app/pages/sales_screen/product_details/custom_numpad.h"
#include "app/pages/setting_screen/payment_terminal_screen/payment_terminal_screen.h"
#include "core/json.h"
#include "support/screen_checks.h"
#include "support/sale_suite.h"
#include "support/frame_wait.h"
#include "support/screenshots.h"
#include "support/full_disk.h"
#include "utils/local_preferences/preferences.h"
#include "utils/repository/payment_terminal_exchange.h"

#include <QCoroTask>

namespace {

using office::reply;

Json line(const char *code, const char *name, double price) {
  return Json{{"item_code", code},   {"name", name},         {"item_name", name},          {"catalog_sku", "SKU-1"},
              {"qty", 1.0},          {"base_price_list_rate", price}, {"price_list_rate", price},
              {"base_amount", price}, {"amount", price},      {"amount_with_invoice_discount", price}};
}

void save(QWidget *w, const QString &name) { saveScreenshot(w, name); }

QStringList readFaults(QWidget *root) {
  return screen_checks::clippedTexts(root) + screen_checks::lowContrastTexts(root) +
         screen_checks::lowContrastControls(root);
}

} // namespace

class TestSaleScreenFit : public QObject, public SaleSuite {
  Q_OBJECT
  QWidget m_window;

  void tap(CheckoutScreen *screen, const QString &tile) {
    auto *t = screen->findChild<QToolButton *>("tile_" + tile);
    QVERIFY2(t, qPrintable(tile));
    QTest::mouseClick(t, Qt::LeftButton);
    QTRY_VERIFY(screen->numpad());
  }
  void keys(CheckoutScreen *screen, const QString &sequence) {
    for (QChar c : sequence) {
      auto *b = screen->numpad()->findChild<QPushButton *>(c == '.' ? QStringLiteral("key_dot") : "key_" + QString(c));
      QVERIFY2(b, qPrintable(QString(c)));
      QTest::mouseClick(b, Qt::LeftButton);
    }
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSuite();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    quietPromotionsAndTaxes(m_office);
    // The terminal's window: what does not fit 1280 x 720 is not seen.
    m_window.setFixedSize(1280, 720);
    auto *layout = new QVBoxLayout(&m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
  }
  void cleanup() {
    endCase();
    closeAllDialogs();
    QCoro::waitFor(m_sale->waitForTotals());
  }
  void cleanupTestCase() { stopSuite(); }

  // Two lines, $20 on debit (approved at the terminal) and $22.50 cash: Tender is inside the window without
  // scrolling anything, and it tenders.
  void tenderIsReachableAt1280x720() {
    saveCartToMemory(Json{{"items", Json::array({line("ITM-000001", "Blue Dream 3.5g", 30.0),
                                                 line("ITM-000002", "Mint Chocolate Bar", 12.5)})}});
    QCoro::waitFor(m_sale->getCartData());
    QCoro::waitFor(m_sale->waitForTotals());
    QPointer<CheckoutScreen> screen = new CheckoutScreen(true);
    m_window.layout()->addWidget(screen);
    screen->show();
    QTRY_VERIFY(screen->findChild<QToolButton *>("tile_Cash"));
    // At every step the page fits the window: nothing of it lies below the bottom edge.
    auto note = [&](const char *when) {
      QVERIFY(waitForFrame(screen));
      QVERIFY2(screen->minimumSizeHint().height() <= 720 && screen->height() <= 720,
               qPrintable(QStringLiteral("%1: needs %2 px").arg(QLatin1String(when)).arg(screen->minimumSizeHint().height())));
    };
    note("open");
    tap(screen, "Debit");
    note("debit");
    keys(screen, "20");
    QTest::mouseClick(screen->numpad()->tenderButton(), Qt::LeftButton);
    note("sent");
    QTRY_VERIFY_WITH_TIMEOUT(screen->findChild<QWidget *>("paymentRow_Debit"), 10000);
    note("approved");
    screen->goBack();
    QTRY_VERIFY(!screen->numpad());
    tap(screen, "Cash");
    keys(screen, "22.5");
    note("cash numpad");
    QTest::mouseClick(screen->numpad()->tenderButton(), Qt::LeftButton);
    QTRY_VERIFY(screen->findChild<QWidget *>("paymentRow_Cash"));
    QTest::mouseClick(screen->numpad()->cancelButton(), Qt::LeftButton);
    auto *tender = screen->findChild<QPushButton *>("tenderButton");
    QTRY_VERIFY(tender->isVisible());
    QVERIFY(waitForFrame(tender));
    save(&m_window, "checkout-1280x720-tender");
    // Wholly inside the window, and not inside a scrolled area.
    const QRect inWindow(tender->mapTo(&m_window, QPoint(0, 0)), tender->size());
    QVERIFY2(QRect(0, 0, 1280, 720).contains(inWindow),
             qPrintable(QStringLiteral("Tender at %1,%2 %3x%4").arg(inWindow.x()).arg(inWindow.y())
                            .arg(inWindow.width()).arg(inWindow.height())));
    for (QWidget *p = tender->parentWidget(); p; p = p->parentWidget())
      QVERIFY2(!qobject_cast<QScrollArea *>(p), "Tender stands in a scrolled area");
    QVERIFY(tender->height() >= 44);
    const QStringList faults = readFaults(screen);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    QTest::mouseClick(tender, Qt::LeftButton);
    QVERIFY(waitForSaleResult(m_nav, 8000).value_or(SaleResultArgs()).isSuccess);
    delete screen;
  }

  // The chosen customer's chip takes the width its row has: the whole name shows beside the tier.
  void customerChipUsesItsRow_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("Teen Tomlinson") << "Teen Tomlinson";
    QTest::newRow("Leap Yearling") << "Leap Yearling";
    QTest::newRow("Mia Fontaine") << "Mia Fontaine";
  }
  void customerChipUsesItsRow() {
    QFETCH(QString, name);
    saveCartToMemory(Json{{"items", Json::array({line("ITM-000001", "Blue Dream 3.5g", 30.0)})}});
    QCoro::waitFor(m_sale->getCartData());
    // The cart panel's width in the sale screen at 1280 (a third of the row).
    QWidget frame;
    frame.resize(1280 / 3, 720);
    auto *l = new QVBoxLayout(&frame);
    l->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CartWidget(&frame);
    l->addWidget(panel);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    GetCustomerData c;
    c.id = QStringLiteral("CUST-9");
    c.name = name;
    c.loyalty_program_tier = KeptValue(Json("Gold"));
    m_sale->selectCustomer(c);
    CustomerChip *chip = panel->customerChip();
    QTRY_COMPARE(chip->name(), name);
    QVERIFY(waitForFrame(chip));
    save(&frame, "cart-chip-" + QString(name).replace(' ', '-'));
    // The whole name fits (the tier gives way to it): icon, gaps and the name in the chip's font.
    const int nameWidth = 12 + 20 + 6 + QFontMetrics(appFont(16, 600)).horizontalAdvance(name) + 12;
    QVERIFY2(chip->width() >= nameWidth, qPrintable(QStringLiteral("%1 px for %2 px").arg(chip->width()).arg(nameWidth)));
    QCOMPARE(chip->shownName(), name);
    // No free room is left beside it: it reaches the guest chip.
    QWidget *guest = panel->findChild<QWidget *>("guestChip");
    QVERIFY(guest);
    QVERIFY2(guest->x() - chip->geometry().right() <= 12,
             qPrintable(QStringLiteral("%1 px unused").arg(guest->x() - chip->geometry().right())));
    m_sale->clearSelectedCustomer();
  }

  // The date field draws its calendar icon: no emoji font is needed.
  void datePickerIconIsDrawn() {
    CustomDatePicker picker([](const QString &) {});
    picker.show();
    auto *icon = picker.findChild<QLabel *>("calendarIcon");
    QVERIFY(icon);
    QVERIFY(icon->text().isEmpty());
    QVERIFY(!icon->pixmap().isNull());
    const QImage image = icon->pixmap().toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 128;
    QVERIFY2(inked > image.width() * image.height() / 8, qPrintable(QString::number(inked)));
    QVERIFY(screen_checks::contrastRatio(QColor(0x5F, 0x63, 0x68), Qt::white) >= 4.5);
  }

  // A terminal address that cannot be one is refused with its reason; nothing is saved.
  void terminalAddressIsChecked_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    const QString badHost = "The host is not an IP address or a host name: check it on the terminal.";
    const QString badPort = "The port is a number from 1 to 65535.";
    QTest::newRow("port 0") << "10.0.0.9" << "0" << badPort;
    QTest::newRow("port 65536") << "10.0.0.9" << "65536" << badPort;
    QTest::newRow("port -1") << "10.0.0.9" << "-1" << badPort;
    QTest::newRow("port with letters") << "10.0.0.9" << "91o0" << badPort;
    QTest::newRow("octet over 255") << "999.1.1.1" << "9100" << badHost;
    QTest::newRow("blank inside") << "term inal" << "9100" << badHost;
    QTest::newRow("scheme") << "http://10.0.0.9" << "9100" << badHost;
    QTest::newRow("hyphen at the end") << "terminal-.local" << "9100" << badHost;
    QTest::newRow("empty label") << "terminal..local" << "9100" << badHost;
    QTest::newRow("accepted IPv4") << "10.0.0.9" << "9100" << "";
    QTest::newRow("accepted name") << "till-2.store.local" << "65535" << "";
    QTest::newRow("accepted IPv6") << "fe80::1" << "1" << "";
  }
  void terminalAddressIsChecked() {
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, message);
    Preferences::setTerminalHost(QString());
    Preferences::setPortNo(QString());
    PaymentTerminalScreen tab;
    tab.resize(1000, 600);
    tab.show();
    QVERIFY(waitForFrame(&tab));
    const QPoint add = tab.saveButton()->pos();
    QTest::keyClicks(tab.hostField(), host);
    QTest::keyClicks(tab.portField(), port);
    QTest::mouseClick(tab.saveButton(), Qt::LeftButton);
    QVERIFY(waitForFrame(&tab));
    // Whatever the outcome, the button stays under the cashier's finger.
    QCOMPARE(tab.saveButton()->pos(), add);
    if (message.isEmpty()) {
      QCOMPARE(tab.errorLabel()->text(), QString());
      QCOMPARE(tab.saveButton()->text(), QStringLiteral("Reset"));
      QCOMPARE(Preferences::getTerminalHost().value_or(QString()), host);
      QCOMPARE(Preferences::getPortNo().value_or(QString()), port);
    } else {
      QVERIFY(tab.errorLabel()->isVisible());
      QCOMPARE(tab.errorLabel()->text(), message);
      QCOMPARE(tab.saveButton()->text(), QStringLiteral("Add"));
      QCOMPARE(Preferences::getTerminalHost().value_or(QString()), QString());
      const QStringList faults = readFaults(&tab);
      QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
      if (QTest::currentDataTag() == QLatin1String("octet over 255")) save(&tab, QStringLiteral("payment-terminal-error"));
      // The reason goes as the cashier types again: it never stands under an address it does not describe.
      QTest::keyClick(tab.hostField(), Qt::Key_Backspace);
      QCOMPARE(tab.errorLabel()->text(), QString());
      QCOMPARE(tab.saveButton()->pos(), add);
    }
    // The card terminal of the other suites' sales stays where it was.
    Preferences::setTerminalHost(QStringLiteral("127.0.0.1"));
    Preferences::setPortNo(QString::number(m_terminal.port()));
  }

  // A full disk: the host and port cannot be written. The tab says so under its button and keeps showing what is
  // saved (preferences.json keeps it too); it never reads "Saved Port" for a port that is not.
  void terminalAddressOnAFullDisk() {
    // The card terminal of the other suites' sales stays where it was.
    const auto restore = qScopeGuard([this] {
      Preferences::saveTerminalAddress(QStringLiteral("127.0.0.1"), QString::number(m_terminal.port()));
    });
    QVERIFY(Preferences::saveTerminalAddress(QStringLiteral("10.0.0.9"), QStringLiteral("4000")));
    FullDisk disk;
    if (!disk.mounted()) QSKIP("a tmpfs cannot be mounted here");
    QVERIFY(disk.moveStores(FullDisk::Preferences));
    disk.fill();
    const auto onDisk = [] {
      QFile f(Preferences::filePath());
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = onDisk();
    QVERIFY(before.contains("4000"));
    {
      PaymentTerminalScreen tab;
      tab.resize(1000, 600);
      tab.show();
      QVERIFY(waitForFrame(&tab));
      QCOMPARE(tab.portField()->text(), QStringLiteral("4000"));
      const QRect button = tab.saveButton()->geometry();
      QTest::mouseClick(tab.saveButton(), Qt::LeftButton); // Reset
      QVERIFY(waitForFrame(&tab));
      QCOMPARE(tab.errorLabel()->text(), QStringLiteral("The terminal's host and port could not be cleared: this "
                                                         "terminal's disk is full. Free space on this terminal's disk"));
      QCOMPARE(tab.saveButton()->text(), QStringLiteral("Reset"));
      QCOMPARE(tab.portField()->text(), QStringLiteral("4000"));
      QVERIFY(tab.portField()->isReadOnly());
      QCOMPARE(tab.saveButton()->geometry(), button);
      QCOMPARE(Preferences::getPortNo().value_or(QString()), QStringLiteral("4000"));
      QCOMPARE(onDisk(), before);
      const QStringList faults = readFaults(&tab);
      QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
      save(&tab, QStringLiteral("payment-terminal-full-disk"));
    }
    // With room again the reset goes through; on a full disk a new address is not taken either.
    disk.free();
    {
      PaymentTerminalScreen tab;
      tab.resize(1000, 600);
      tab.show();
      QTest::mouseClick(tab.saveButton(), Qt::LeftButton);
      QCOMPARE(tab.saveButton()->text(), QStringLiteral("Add"));
      disk.fill();
      const QByteArray cleared = onDisk();
      QTest::keyClicks(tab.hostField(), "10.0.0.7");
      QTest::keyClicks(tab.portField(), "45555");
      QTest::mouseClick(tab.saveButton(), Qt::LeftButton);
      QVERIFY(tab.errorLabel()->text().startsWith(QStringLiteral("The terminal's host and port could not be saved: "
                                                                   "this terminal's disk is full.")));
      QCOMPARE(tab.saveButton()->text(), QStringLiteral("Add"));
      QVERIFY(!tab.portField()->isReadOnly());
      QCOMPARE(Preferences::getPortNo().value_or(QString()), QString());
      QCOMPARE(onDisk(), cleared);
    }
    disk.free();
  }

};

QTEST_MAIN(TestSaleScreenFit)
#include "test_sale_screen_fit.moc"
