/*
 * Makes "/home" build a fresh parentless HomeScreen each time, ignoring the route argument, and
 * marks the route single-instance.
 */
#include "app/pages/home_screen/register_routes.h"

#include "app/components/app_navigator.h"
#include "app/pages/home_screen/home_screen.h"

void registerHomeRoutes(AppNavigator &navigator) {
  navigator.registerRoute(QStringLiteral("/home"), [](const QVariant &) { return new HomeScreen(); });
  navigator.setSingleInstance(QStringLiteral("/home"));
}
