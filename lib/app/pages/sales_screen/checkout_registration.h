#pragma once
class AppNavigator;

// Routes "/checkout" (the tender page; argument "skipOrderStatusUpdate", true when absent) and "/sale_result"
// (the page after a sale), the Payment Terminal settings tab and the payment-mode load of the home screen.
void registerCheckoutRoutes(AppNavigator &navigator);
