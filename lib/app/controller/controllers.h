#pragma once
// The only places that create controllers. The start-up calls them at its three registration points (the
// entry sequence, the root application, the splash screen); screens and other controllers look controllers up
// with Get::find and never create one. Tests build what they need through the same functions.
//
// Each function registers what is not registered yet; a controller whose constructor looks others up has
// those registered first, whatever the order of the calls. Calling one again keeps the controllers screens
// already point to.
namespace controllers {

// Entry sequence, before the root application: the scanner switch.
void registerEntry();
// Root application: the authentication controller.
void registerRoot();
// Splash screen: every controller the screens look up (login, home, sale, cash, the store change, orders,
// refunds, the invoice upload, printing, customers, the product panel, its details panel and the product grid).
void registerSplash();
// Entry sequence, after the root application: the catalogue synchronisation and offline mode.
void registerEntryLate();
// What waits on this terminal for the cashier, which makes sign-in open the Invoice page: invoices kept here,
// card payments without an invoice or with an unknown outcome, and refunds not finished.
int waitingAtSignIn();
// Deletes every registered controller, the last registered first. The application calls it once its window
// and screens are gone and while QApplication still exists (a controller's destructor may still need it).
void releaseAll();

} // namespace controllers
