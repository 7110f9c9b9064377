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

// The promotions and the tax of the cart together, from the start of a totals run: after it the lines keep
// their list prices and the terminal's tax tables work out the tax. Checkout waits no longer for totals.
inline constexpr std::chrono::milliseconds pricing = 5s;
// The sign-in call: after it a cashier whose offline record is stored signs in offline.
inline constexpr std::chrono::milliseconds signIn = 10s;
// The invoice of a sale, from sending to the last byte of the reply: after it the sale is kept on this
// terminal and uploaded later with its client reference (exactly once), and the cashier goes on selling.
inline constexpr std::chrono::milliseconds invoice = 8s;

} // namespace call_deadlines
