#pragma once
// The only places that create controllers. The start-up calls them at its three registration points (the
// entry sequence, the root application, the splash screen); screens and other controllers look controllers up
// with Get::find and never create one. Tests build what they need through the same functions.
//
// Each function registers what is not registered yet, in the order later controllers look earlier ones up,
// so calling one again keeps the controllers screens already point to.
namespace controllers {

// Entry sequence, before the root application: the scanner switch.
void registerEntry();
// Root application: the authentication controller.
void registerRoot();
// Splash screen: every controller the screens look up (login, home, sale, cash, orders, refunds, the invoice
// upload, printing, customers, the product panel and its details).
void registerSplash();
// Entry sequence, after the root application: the catalogue synchronisation and offline mode.
void registerEntryLate();

} // namespace controllers
