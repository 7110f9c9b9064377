// The overweight dialog: its texts, the close box, a tap outside, and the sale controller's request for it.
#include <QtTest>

#include "app/components/modal_dialog.h"
#include "app/components/overlay_layer.h"
#include "app/pages/sales_screen/overweight_cart_dialog.h"

#include <QCoroTask>
#include <QLabel>

class TestCartDialog : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init() { closeAllDialogs(); }

  void showsTheLimitMessageAndClosesWithTheBox() {
    QWidget host;
    host.resize(1028, 768);
    host.show();
    overlay::setDefaultHost(&host);
    auto task = showoverWeightCartDialog(&host);
    QVERIFY(hasOpenDialog());
    auto *dialog = host.findChild<OverweightCartDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->width(), 400);
    QCOMPARE(dialog->findChild<QLabel *>("title")->text(), QStringLiteral("Purchasing Limit Exceeded"));
    QCOMPARE(dialog->findChild<QLabel *>("message")->text(),
             QStringLiteral("This sale contains more than the allowed legal limit. Please reduce the amount of "
                            "product to complete the sale."));
    QCOMPARE(dialog->closeButton()->size(), QSize(30, 30));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QCoro::waitFor(std::move(task));
    QVERIFY(!hasOpenDialog());
    overlay::setDefaultHost(nullptr);
  }

  void tapOutsideClosesItToo() {
    QWidget host;
    host.resize(1028, 768);
    host.show();
    overlay::setDefaultHost(&host);
    // The controller's request: shown without waiting.
    AppSalesDialogs::install();
    SalesDialogs::instance()->showoverWeightCartDialog();
    QTRY_VERIFY(hasOpenDialog());
    const QList<DialogBarrier *> open = DialogBarrier::openDialogs(&host);
    QCOMPARE(open.size(), 1);
    QPointer<DialogBarrier> barrier = open.first();
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!hasOpenDialog());
    // The dialog's task resumes on the next loop turn, before the barrier's deferred delete: once the barrier is
    // gone, the task that showed it has ended too (nothing left suspended when the suite exits).
    QTRY_VERIFY(!barrier);
    SalesDialogs::setInstance(nullptr);
    overlay::setDefaultHost(nullptr);
  }
};

QTEST_MAIN(TestCartDialog)
#include "test_cart_dialog.moc"
