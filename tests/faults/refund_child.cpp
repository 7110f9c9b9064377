// The refund of every unit left of one invoice in its own process, for the fault test that kills it part-way:
//   refund_child <stores folder> <back office state folder> <invoice> <rows> <kill point>
// Opens the stores as the test lays them out (key-value store, preferences and record store in the folder; the
// terminal's host and port, the tenant and the warehouse are already stored there), loads the invoice, chooses
// every unit left and pays it back in `rows` ("MOP-CASH", "MOP-DEBIT", "MOP-DEBIT=2.00,MOP-CASH": the first
// row's amount typed, the next row taking the rest; "MOP-DEBIT,MOP-CREDIT,MOP-CASH": each row what its mode has
// left), then taps "Refund Invoice". Kill points:
//   made           SIGKILL itself once the back office's refund is taken, before the card or the cash step
//   card-approved  SIGKILL itself once the card refund is approved, before its record and the cash record
//   card-sent      prints "WAITING" while the card terminal's answer is awaited (the test kills it)
//   second-card-sent  prints "WAITING" while the answer to the second card's refund is awaited, the first card's
//                  refund approved (the test kills it)
//   record-held    runs on; the test holds the reply of the card or cash record and kills it once it is booked
//   owed-cash-chosen  once the refund stops with a card share owed (its card declined), chooses cash for it (kept
//                  on disk) and SIGKILLs itself before the share is handed back
// Prints "DONE" when the refund ended without a kill.
#include "app/controller/controllers.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_payment_state.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/child_stores.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <csignal>
#include <cstdio>

namespace {

void say(const char *what) { childSay(what); }

QCoro::Task<void> refund(QString invoice, QString rows, QString kill) {
  auto *controller = Get::find<RefundController>();
  const bool loaded = co_await controller->loadInvoiceDetails(nullptr, invoice);
  if (!loaded) {
    say("FAILED the invoice did not load");
    co_return;
  }
  // Each update replaces the list: walk a copy of it.
  const QList<RefundItem> items = controller->refundItems.value();
  for (const RefundItem &item : items)
    if (item.maxQty > 0) controller->updateRefundDetails(item.key, item.maxQty, true);
  auto *state = new RefundPaymentState(invoice, nullptr, qApp);
  co_await state->initModeOfPayments();
  QString typed;
  for (const QString &row : rows.split(QLatin1Char(','))) {
    state->chooseMode(row.section(QLatin1Char('='), 0, 0));
    if (row.contains(QLatin1Char('='))) typed = row.section(QLatin1Char('='), 1);
  }
  if (!typed.isEmpty()) state->updateOtherAmounts(0, typed);
  QObject::connect(state, &RefundPaymentState::changed, state, [state, kill] {
    static bool waiting = false;
    if (kill == QLatin1String("made") && state->refundCreated() && !state->cardApproved()) {
      say("KILLED made");
      std::raise(SIGKILL);
    }
    if (kill == QLatin1String("card-approved") && state->cardApproved()) {
      say("KILLED card-approved");
      std::raise(SIGKILL);
    }
    if (kill == QLatin1String("card-sent") && state->waitingForTerminal() && !waiting) {
      waiting = true;
      say("WAITING");
    }
    const QList<RefundPaymentState::CardRefundShown> cards = state->cardRefunds();
    if (kill == QLatin1String("second-card-sent") && state->waitingForTerminal() && cards.size() > 1 &&
        cards[0].wentBack && !waiting) {
      waiting = true;
      say("WAITING");
    }
  });
  co_await state->handleRefund();
  while (!state->finished()) {
    if (kill == QLatin1String("owed-cash-chosen") && !state->isProcessing && !state->owedShares().isEmpty()) {
      if (!state->chooseWay(state->owedShares().first().index, state->cashModeId())) {
        say("FAILED the way was not kept");
        co_return;
      }
      say("KILLED owed-cash-chosen");
      std::raise(SIGKILL);
    }
    if (!state->isProcessing && !state->awaitingTerminalAnswer) {
      say("FAILED the refund stopped");
      co_return;
    }
    co_await delay(20);
  }
  say("DONE");
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <stores folder> <back office state folder> <invoice> <rows> <kill point>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString office = QString::fromLocal8Bit(argv[2]);
  const QString invoice = QString::fromLocal8Bit(argv[3]);
  const QString rows = QString::fromLocal8Bit(argv[4]);
  const QString kill = QString::fromLocal8Bit(argv[5]);
  openChildStores(folder, office);

  // The controllers as the terminal's start-up registers them.
  controllers::registerEntry();
  controllers::registerRoot();
  controllers::registerSplash();
  controllers::registerEntryLate();

  startLater([invoice, rows, kill] { return refund(invoice, rows, kill); }, "refund");
  return app.exec();
}
