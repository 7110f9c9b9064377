#pragma once
// The cash-drawer kick. A drawer hangs on a receipt printer and opens when the printer gets a kick command:
// through a Star receipt printer after a sale and after cash moves, or through the default printer from the
// Cash Drawers settings tab (see CashController).
#include "core/sale/cash/cash_out_slip.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace drawer_kick {
// ESC @ (initialise), ESC p 0 50 50 (pulse on connector pin 2, 100 ms on and off): the default printer's kick.
QByteArray escPosKick();
// BEL: a Star printer drives external device 1, the cash drawer.
QByteArray starKick();
// What the cashier is told when the drawer's printer is stopped or not taking jobs.
QString notTakingJobs(const QString &printer);
} // namespace drawer_kick

// After a sale: the Star kick, as one raw job, to the first Star receipt printer, off the UI thread. With no Star
// printer it ends quietly; a Star queue that is stopped or not taking jobs gets no kick and the cashier is told
// (a toast); a failed job is logged ("error in accessing drawer: ..."). Never fails outward.
QCoro::Task<void> openDrawerAndPrint(QObject *context);

// The last cash-out slip of the safe or drawer `id` (GET safe-drawers/{id}/last-transaction). None when it was
// never cashed out, and none after a failure, which the cashier is told of: "Could not get last transaction!"
// when the back office refuses the request (400), "Failed to load data!" otherwise.
QCoro::Task<std::optional<sale::CashOutSlip>> lastCashOutSlip(QObject *context, QString id);
