#pragma once
// The real window on the home screen with its start-up loads done: the screen initialised and the drawer list
// loaded. signInToHome() gets there from the sign-in screens (user "demo", passcode 1234, choosing "other user"
// on the picker when it shows); waitForHomeLoaded() only waits for it, after a sign-in of the suite's own or a
// store change. A failure stops the calling test (check QTest::currentTestFailed() after it).
//
//   signInToHome(nav());
//   if (QTest::currentTestFailed()) return;
#include "app/components/app_navigator.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/pages/home_screen/home_screen.h"
#include "app/pages/login_module/login_picker_new_screen.h"
#include "core/registry.h"
#include "signin/signin_support.h"
#include "support/ui_actions.h"

#include <QtTest>

inline void waitForHomeLoaded(AppNavigator *nav) {
  QTRY_COMPARE_WITH_TIMEOUT(nav->currentRoute(), QStringLiteral("/home"), 60000);
  const auto home = [nav] { return qobject_cast<HomeScreen *>(nav->currentScreen()); };
  QTRY_VERIFY_WITH_TIMEOUT(home() && home()->isInitialized(), 20000);
  CashController *cash = Get::find<CashController>();
  QVERIFY(cash);
  QTRY_VERIFY_WITH_TIMEOUT(cash->isDrawerListLoaded.value() && !cash->isDrawerListLoading.value(), 20000);
}

inline void signInToHome(AppNavigator *nav) {
  QTRY_VERIFY_WITH_TIMEOUT(nav->currentRoute() == QLatin1String("/login") ||
                               nav->currentRoute() == QLatin1String("/login_users"),
                           20000);
  if (nav->currentRoute() == QLatin1String("/login_users")) {
    auto *picker = qobject_cast<LoginPickerNewScreen *>(nav->currentScreen());
    QVERIFY(picker);
    QTRY_VERIFY(picker->otherButton()->isVisible());
    click(picker->otherButton());
  }
  signInWithPasscode(nav, QStringLiteral("demo"), QStringLiteral("1234"));
  if (QTest::currentTestFailed()) return;
  waitForHomeLoaded(nav);
}
