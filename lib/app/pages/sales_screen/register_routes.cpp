/*
 * Registers the sales page with the home screen. It sets CartWidget as the sales screen's cart
 * panel, then adds a page factory that builds a SalesScreen on the ProductSyncManager instance.
 */
#include "app/pages/sales_screen/register_routes.h"

#include "app/components/app_navigator.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/sales_screen/cart/cart_widget.h"
#include "app/pages/sales_screen/sales_screen.h"

void registerSalesScreenPage() {
  SalesScreen::setCartPanelFactory([](QWidget *parent) -> QWidget * { return new CartWidget(parent); });
  HomePages::registerPage(HomePages::Sales, [] { return new SalesScreen(&ProductSyncManager::instance()); });
}

void registerSalesScreenRoutes(AppNavigator &) { registerSalesScreenPage(); }
