#pragma once
// How many invoices the record store's box "invoiceList" holds, whatever their tenant: its rows, and the
// elements of a list an earlier version left under the key "invoiceList". Throws when the store cannot be read.
int invoiceBoxCount();
