/*
 * Registers the product synchronisation's screens. The in-window dialogs are installed as
 * ProductSyncDialogs' instance, the navigator gets the first-sync and store-change routes, and the
 * settings tab gets its factory.
 */
#include "app/pages/sync_screen/register_routes.h"

#include "app/components/app_navigator.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/sync_screen/auto_sync_product.h"
#include "app/pages/sync_screen/product_sync_screen.h"
#include "app/pages/sync_screen/store_change_screen.h"
#include "app/pages/sync_screen/sync_dialogs.h"

void registerProductSyncTab() {
  SettingsTabs::registerTab(SettingsTabs::ProductSync, [] { return new ProductSyncScreen(); });
}

void registerProductSyncRoutes(AppNavigator &navigator) {
  // Being static, the object handed to setInstance lives as long as the program; each call sets
  // the same object again.
  static AppProductSyncDialogs dialogs;
  ProductSyncDialogs::setInstance(&dialogs);
  navigator.registerRoute(QStringLiteral("/first_sync"), [](const QVariant &) { return new AutoSyncProduct(); });
  navigator.registerRoute(QString::fromLatin1(StoreChangeController::kRoute),
                          [](const QVariant &) { return new StoreChangeScreen(); });
  registerProductSyncTab();
}
