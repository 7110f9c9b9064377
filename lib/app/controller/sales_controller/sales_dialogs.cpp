/*
 * Keeps the single installed SalesDialogs pointer; instance() returns null until setInstance is
 * called.
 */
#include "app/controller/sales_controller/sales_dialogs.h"

static SalesDialogs *g_salesDialogs = nullptr;
SalesDialogs *SalesDialogs::instance() { return g_salesDialogs; }
void SalesDialogs::setInstance(SalesDialogs *dialogs) { g_salesDialogs = dialogs; }
