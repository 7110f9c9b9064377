#pragma once
// How long each back-office call may keep the terminal waiting, in one place. A call the cashier waits on and
// the terminal can answer itself has a short deadline; then the terminal's own answer stands in.
#include <chrono>

namespace call_deadlines {

using namespace std::chrono_literals;

// Every call: until the request is sent, and the longest silence while its reply comes in.
inline constexpr std::chrono::milliseconds connect = 50s;
inline constexpr std::chrono::milliseconds receive = 50s;
// Every call, from sending to the last byte of its reply: a small reply, and the tax table or its assignments.
inline constexpr std::chrono::milliseconds smallReply = 120s;
inline constexpr std::chrono::milliseconds largeReply = 300s;
// One catalogue page of a synchronisation, from sending to its last byte (200 items: well under a megabyte): a
// back office that trickles a page holds the synchronisation no longer, and the cause is named.
inline constexpr std::chrono::milliseconds cataloguePage = 20s;
// The reachability look-up that words a failure ("Please check your internet connection").
inline constexpr std::chrono::milliseconds probe = 10s;

// --- The calls a cashier waits on in a sale, a refund or a cash move, each from sending to the last byte of its
// reply, and what the terminal answers after it.

// The promotions and the tax of the cart together, from the start of a totals run: after it the lines keep
// their list prices and the terminal's tax tables work out the tax. Checkout waits no longer for totals. A call
// of the two that passes it without any answer makes that call silent: later runs answer it here at once (the
// tax from this terminal's tables, unless they cannot: then the back office is asked again) and send it only
// as a check in the background, until a check gets an answer; a promotions call gone silent takes the tax call
// with it until the tax call's own check is answered (SaleRepository).
inline constexpr std::chrono::milliseconds pricing = 5s;
// The payment modes: the checkout shows at once the modes this terminal holds (the back office's last list of
// the session, else the cash mode kept for offline sign-ins) and the list that comes within this replaces them;
// after it the modes held stand. The refund and cash pages that need a list and hold none wait no longer.
inline constexpr std::chrono::milliseconds paymentModes = 5s;
// The sign-in call: after it a cashier whose offline record is stored signs in offline.
inline constexpr std::chrono::milliseconds signIn = 10s;
// The invoice of a sale, from sending to the last byte of the reply: after it the sale is kept on this
// terminal and uploaded later with its client reference (exactly once), and the cashier goes on selling; the
// next sales are kept at once until the upload of the oldest kept sale, sent as a check within the same
// deadline, is answered (CheckoutRepository).
inline constexpr std::chrono::milliseconds invoice = 8s;
// A scanned code that is not in this terminal's catalogue, looked up on the back office: after it the scan is
// given up and the cashier told that the back office did not answer (the terminal holds no such item).
inline constexpr std::chrono::milliseconds scanLookup = 8s;
// The look-ups whose answer only the back office holds: the store list of warehouse selection, a customer, the customer search, groups and loyalty
// balance, the rewards, an open price's approval, the invoice list, an invoice's details and payments, the
// safe and drawers with their transactions and expected amounts. After it the page names the failure (no
// answer) and its Try again or leaving loses nothing; the checkout's drawer gate keeps the drawer this terminal
// saved.
inline constexpr std::chrono::milliseconds lookup = 10s;
// The writes that record money or a document on the back office: a card payment's record on its invoice, a
// refund and its card or cash record, a cash move (cash in and out, link, add or remove, transfer, skim, audit),
// a customer saved, an order's status, loyalty points. After it the cashier reads that the back office did not
// answer. The write may have been recorded there, so nothing sends it again by itself: a card record is looked
// for in the invoice's payments and a refund is finished with its client reference before either goes again; a
// cash move carries no reference, so the transactions of its safe or drawer are looked at before the same move
// goes again (CashMoveCheck); a customer save or a loyalty points update says what the back office holds.
inline constexpr std::chrono::milliseconds record = 15s;

} // namespace call_deadlines
