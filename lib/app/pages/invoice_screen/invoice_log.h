#pragma once
// The logging category of the invoice pages (list, details): pos.ui.invoices.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcInvoicePages)
