#pragma once
// Helpers of the sign-in screen tests: the recording notifier from tests/support (it can still pass every
// notice on to the real overlay), and a few look-ups of what the cashier sees.
#include "app/components/app_navigator.h"
#include "app/components/toast_overlay.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/pages/login_module/passcode_screen.h"
#include "app/pages/login_module/user_name_screen.h"
#include "app/widget/form_input.h"
#include "app/widget/pin_code_input.h"
#include "core/registry.h"
#include "support/recording_notifier.h"
#include "support/ui_actions.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

// The child of `root` named `name` of type T (nullptr when none).
template <class T> T *child(QWidget *root, const QString &name) {
  return root ? root->findChild<T *>(name) : nullptr;
}

// A passcode sign-in typed like a cashier on the user-name screen and the passcode screen, up to the request.
inline void signInWithPasscode(AppNavigator *nav, const QString &user, const QString &passcode) {
  QTRY_COMPARE_WITH_TIMEOUT(nav->currentRoute(), QStringLiteral("/login"), 10000);
  auto *names = qobject_cast<UserNameScreen *>(nav->currentScreen());
  QVERIFY(names);
  QTest::keyClicks(names->input(), user);
  click(names->submitButton());
  QTRY_COMPARE(nav->currentRoute(), QStringLiteral("/passcode"));
  auto *pass = qobject_cast<PasscodeScreen *>(nav->currentScreen());
  QVERIFY(pass);
  QTest::keyClicks(pass->passcodeInput(), passcode);
  QTRY_VERIFY(Get::find<AuthenticationController>()->passCodeStatus.value());
  click(pass->submitButton());
}
