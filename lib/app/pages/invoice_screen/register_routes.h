#pragma once
// The Invoice page (home page 3) of the home screen.
class AppNavigator;

// Route registration of this folder (called by the root application): the Invoice page.
void registerInvoiceScreenRoutes(AppNavigator &navigator);
