// The checkout of one card sale in its own process, for the fault tests that kill it at a step of the sale:
//   card_child <stores folder> <back office state folder> <price> <step>
// Opens the stores as the test lays them out (key-value store, preferences and record store in the folder; the
// terminal's host and port, the tenant and the warehouse are already stored there), puts one line at `price`
// in the cart and pays it all by Debit on the terminal. What it prints, then waits to be killed:
//   tender    "APPROVED" once the terminal approved, "TENDERED <completed|not completed>" once the tender returned
//   approved  "APPROVED", and no tender
//   unsent    "WAITING" while the request's row is written and its connection never opens (nothing reaches the
//             terminal)
//   waiting   "WAITING" while the request is out and the terminal has not answered
//   question  "QUESTION" once the terminal's outcome is unclear and the cashier is asked
//   cash      pays it all in cash: "READY" once the cash line holds it, "TENDERED <completed|not completed>" once
//             the tender returned
//   cash-ready  "READY", and no tender
// "REFUSED" when the card payment was not started (its row could not be written), "FAILED ..." otherwise.
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/controllers.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/controller/order_controller/order_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/registry.h"
#include "core/task.h"
#include "core/money.h"
#include "support/child_stores.h"
#include "utils/repository/payment_terminal_exchange.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <cstdio>

namespace {
// The sale itself; its arguments live in the coroutine's frame (a capturing lambda's captures would not).
void say(const char *text) { childSay(text); }

QCoro::Task<void> sell(SalesController *sale, double price, QString step) {
  saveCartToMemory(Json{{"items", Json::array({Json{{"item_code", "ITM-000001"}, {"name", "Blue Dream"}, {"qty", 1.0},
                                                    {"base_price_list_rate", price}, {"price_list_rate", price},
                                                    {"base_amount", price}, {"amount", price}}})}});
  co_await sale->getCartData();
  co_await sale->waitForTotals();
  auto *state = new CheckoutState(true);
  co_await state->open();
  if (step.startsWith(QLatin1String("cash"))) {
    int cash = -1;
    for (int i = 0; i < state->amountsReceived.size(); ++i)
      if (state->amountsReceived[i].name() == QLatin1String("Cash")) cash = i;
    if (cash < 0) {
      say("FAILED no Cash mode");
      co_return;
    }
    state->select(cash);
    co_await state->confirm(double(money::toCents(price)) / 100.0);
    say(state->amountToPayCents() == 0 ? "READY" : "FAILED the cash line does not pay the sale");
    if (step == QLatin1String("cash-ready")) co_return;
    co_await state->confirmTenderDirectly();
    std::printf("TENDERED %s\n", state->isOrderCompleted ? "completed" : "not completed");
    std::fflush(stdout);
    co_return;
  }
  int debit = -1;
  for (int i = 0; i < state->amountsReceived.size(); ++i)
    if (state->amountsReceived[i].name() == QLatin1String("Debit")) debit = i;
  if (debit < 0) {
    say("FAILED no Debit mode");
    QCoreApplication::exit(1);
    co_return;
  }
  if (step == QLatin1String("unsent"))
    PaymentTerminalExchange::setConnector([](QTcpSocket *, const QString &, quint16) {}); // never connects
  state->select(debit);
  QObject::connect(state, &CheckoutState::changed, state, [state, debit] {
    static bool said = false;
    if (!said && state->isLocked(debit)) {
      said = true;
      say("APPROVED");
    }
  });
  co_await state->confirm(double(money::toCents(price)) / 100.0);
  if (!state->exchangeRunning && !state->isLocked(debit) && !state->awaitingTerminalAnswer) {
    say("REFUSED");
    co_return;
  }
  if (step == QLatin1String("unsent") || step == QLatin1String("waiting")) {
    say("WAITING");
    co_return;
  }
  while (state->exchangeRunning) co_await delay(20);
  if (step == QLatin1String("question")) {
    say(state->awaitingTerminalAnswer ? "QUESTION" : "FAILED no question");
    co_return;
  }
  if (!state->isLocked(debit)) {
    say("FAILED the terminal did not approve");
    co_return;
  }
  if (step == QLatin1String("approved")) co_return;
  co_await state->confirmTenderDirectly();
  std::printf("TENDERED %s\n", state->isOrderCompleted ? "completed" : "not completed");
  std::fflush(stdout);
  // Waits here: the test kills this process.
}
} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <stores folder> <back office state folder> <price> <step>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString office = QString::fromLocal8Bit(argv[2]);
  const double price = QByteArray(argv[3]).toDouble();
  const QString step = QString::fromLocal8Bit(argv[4]);
  openChildStores(folder, office);

  // The controllers as the terminal's start-up registers them.
  controllers::registerEntry();
  controllers::registerRoot();
  controllers::registerSplash();
  controllers::registerEntryLate();
  SalesController *sale = Get::find<SalesController>();

  startLater([sale, price, step] { return sell(sale, price, step); }, "card sale");
  return app.exec();
}
