#pragma once
// The printer settings the session store keeps: the printers the cashier set up ("printers", a list of
// printer maps), the connected printer's id ("connected_printer_id") and the "Auto Print on Tender" flag
// ("auto_print_on_tender"). Reads never fail: a stored value of another shape reads as none.
#include "app/model/printer_model/printer_model.h"

#include <QString>

namespace printer_settings {

// The flag is on only when the stored value is true (not a text or a number).
bool autoPrintOnTender();
void saveAutoPrintOnTender(bool value);
// The connected printer's id; "" when none is stored or the stored value is not a text.
QString connectedPrinterId();
void saveConnectedPrinterId(const QString &id);
// The printers as a list of printer maps, in order.
void savePrinters(const PrinterList &printers);

} // namespace printer_settings
