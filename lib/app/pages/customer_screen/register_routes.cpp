/*
 * Registers a factory that builds a fresh CustomerScreen as home page 1.
 */
#include "app/pages/customer_screen/register_routes.h"

#include "app/pages/customer_screen/customer_screen.h"
#include "app/pages/home_screen/home_registration.h"

void registerCustomerScreenPage() {
  HomePages::registerPage(HomePages::Customer, [] { return new CustomerScreen(); });
}

// The route hook ignores the navigator and only registers the page.
void registerCustomerScreenRoutes(AppNavigator &) { registerCustomerScreenPage(); }
