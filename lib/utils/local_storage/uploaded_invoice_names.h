#pragma once
// The back office's names of invoices that were kept on this terminal and have since been uploaded (box
// "uploadedInvoiceNames" of the record store). A receipt of a kept invoice printed after its upload carries the
// back office's name (and barcode), so a return can find the sale.
//
//   uploaded_invoices::remember(row.invoice, "ACC-PSINV-2026-00042");   // the upload, once the back office made it
//   const auto name = uploaded_invoices::backOfficeName(keptInvoice);  // the receipt
#include "core/json.h"

#include <QString>
#include <optional>

namespace uploaded_invoices {

// A kept invoice's key: its local name and the instant it was kept ("createdAt", to the millisecond), so two
// invoices kept in the same second stay apart. Empty when the map is not a kept invoice.
QString keyOf(const Json &keptInvoice);
// Records the back office's name of an uploaded kept invoice. False when it could not be written (logged).
bool remember(const Json &keptInvoice, const QString &backOfficeName);
// The back office's name of a kept invoice that was uploaded; none otherwise (also when the store is closed).
std::optional<QString> backOfficeName(const Json &keptInvoice);

} // namespace uploaded_invoices
