// The permission gate as a widget: content, "No Permission", or nothing.
#include <QtTest>
#include <QLabel>
#include <QPointer>

#include "app/components/permission/permission_wrapper.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "core/registry.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"

// Every case in wrapper() registers the root controllers itself, so the flags one row sets must
// not outlive that row.
class TestAuthGate : public QObject {
  Q_OBJECT

  ProcessGuard m_guard; // puts the registered controllers back after each case

private Q_SLOTS:
  // noControllerRefuses runs after all of wrapper's rows and depends on this reset leaving no
  // authentication controller registered.
  void cleanup() { m_guard.reset(); }

  // The "shown" value picks the branch wrapper() checks. Across the rows, an administrator with no
  // permissions still sees content, the code must match exactly (differing case is refused), and
  // an empty code is refused.
  void wrapper_data() {
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("showMessage");
    QTest::addColumn<QString>("shown"); // "content", "message", "nothing"
    QTest::newRow("administrator") << true << QStringList{} << "POS_GENERAL" << true << "content";
    QTest::newRow("code present") << false << QStringList{"POS_GENERAL"} << "POS_GENERAL" << true << "content";
    QTest::newRow("case differs, message") << false << QStringList{"POS_GENERAL"} << "Pos_General" << true << "message";
    QTest::newRow("empty code, message") << false << QStringList{"POS_GENERAL"} << "" << true << "message";
    QTest::newRow("refused without message") << false << QStringList{} << "POS_CREATE_CUSTOMER" << false << "nothing";
  }

  void wrapper() {
    QFETCH(bool, admin);
    QFETCH(QStringList, permissions);
    QFETCH(QString, code);
    QFETCH(bool, showMessage);
    QFETCH(QString, shown);
    // The controller must be registered before Get::find can return it, and both values are set
    // before the wrapper is built.
    controllers::registerRoot();
    auto *auth = Get::find<AuthenticationController>();
    auth->userIsAdmin.set(admin);
    auth->userPermissions.set(permissions);

    // A QPointer is used so the test can watch the refused content being destroyed, where a raw
    // pointer would dangle.
    QPointer<QLabel> content = new QLabel(QStringLiteral("secret content"));
    PermissionWrapper wrapper(content, showMessage, code);
    wrapper.resize(300, 200);
    wrapper.show();
    QCOMPARE(wrapper.isAllowed(), shown == QLatin1String("content"));
    if (shown == QLatin1String("content")) {
      QCOMPARE(wrapper.child(), static_cast<QWidget *>(content.data()));
      QVERIFY(content->isVisible());
      QVERIFY(!wrapper.messageLabel());
    } else {
      QVERIFY(!wrapper.child());
      // QTRY_VERIFY keeps processing events until the pointer reads null, so a deletion that
      // happens later still passes.
      QTRY_VERIFY(content.isNull());
      // findChildren searches recursively, so exactly one label here means the content label is
      // gone and only the message remains.
      const QList<QLabel *> labels = wrapper.findChildren<QLabel *>();
      if (shown == QLatin1String("message")) {
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0]->text(), QStringLiteral("No Permission"));
        QVERIFY(labels[0]->isVisible());
        QCOMPARE(labels[0]->alignment(), Qt::AlignCenter);
      } else {
        QVERIFY(labels.isEmpty());
      }
    }
  }

  // No controller is registered here, so the wrapper refuses even a common code with showMessage
  // set.
  void noControllerRefuses() {
    PermissionWrapper wrapper(new QLabel(QStringLiteral("x")), true, QStringLiteral("POS_GENERAL"));
    QVERIFY(!wrapper.isAllowed());
  }
};

// QTEST_MAIN gives a widget application, which the shown wrapper needs.
QTEST_MAIN(TestAuthGate)
#include "test_auth_gate.moc"
