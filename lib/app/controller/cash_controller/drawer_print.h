#pragma once
// The cash-drawer kick. A drawer hangs on a receipt printer and opens when the printer gets a kick command:
// through a Star receipt printer after a sale and after cash moves, or through the default printer from the
// Cash Drawers settings tab (see CashController).
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>

namespace drawer_kick {
// ESC @ (initialise), ESC p 0 50 50 (pulse on connector pin 2, 100 ms on and off): the default printer's kick.
QByteArray escPosKick();
// BEL: a Star printer drives external device 1, the cash drawer.
QByteArray starKick();
} // namespace drawer_kick

// After a sale: the Star kick, as one raw job, to the first Star receipt printer. With no Star printer it ends
// quietly; a failure is logged ("error in accessing drawer: ...") and never shown. Never fails outward.
QCoro::Task<void> openDrawerAndPrint(QObject *context);
