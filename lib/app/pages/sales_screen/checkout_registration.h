#pragma once
class AppNavigator;

// Routes "/checkout" (the tender page, `CheckoutArgs`) and "/sale_result" (the page after a sale,
// `SaleResultArgs`), the Payment Terminal settings tab and the payment-mode load of the home screen.
void registerCheckoutRoutes(AppNavigator &navigator);
