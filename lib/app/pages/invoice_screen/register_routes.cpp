/*
 * Registers the invoice screens with the home screen's page tables: the home Invoice slot builds a
 * new InvoiceScreen, and the refund page factory builds an InvoiceRefundScreen for a given invoice
 * name. The navigator parameter is not consulted.
 */
#include "app/pages/invoice_screen/register_routes.h"

#include "app/pages/home_screen/home_registration.h"
#include "app/pages/invoice_screen/invoice_details_screen.h"
#include "app/pages/invoice_screen/invoice_list_screen.h"
#include "app/pages/invoice_screen/invoice_refund_screen.h"
#include "app/pages/invoice_screen/invoice_screen.h"

void registerInvoiceScreenRoutes(AppNavigator &) {
  HomePages::registerPage(HomePages::Invoice, [] { return new InvoiceScreen(); });
  InvoicePages::registerRefundPage(
      [](const QString &invoiceName, std::function<void()> back) -> QWidget * {
        // The back callback is moved into the new screen, and each call of the factory makes a
        // fresh widget.
        return new InvoiceRefundScreen(invoiceName, std::move(back));
      });
}
