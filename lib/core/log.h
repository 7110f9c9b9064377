#pragma once
// One logging category per area. Enable or silence an area with QT_LOGGING_RULES (for example
// "pos.store.debug=false"). Logs never hold passwords, tokens, cookies, card data or customers' details.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCore)        // pos.core: registry, tasks, navigation, common helpers
Q_DECLARE_LOGGING_CATEGORY(lcRecords)     // pos.records: reading and writing records
Q_DECLARE_LOGGING_CATEGORY(lcStore)       // pos.store: the record store, catalogue, preferences
Q_DECLARE_LOGGING_CATEGORY(lcTransport)   // pos.transport: HTTP client, connectivity
Q_DECLARE_LOGGING_CATEGORY(lcBackOffice)  // pos.backoffice: the back-office calls
Q_DECLARE_LOGGING_CATEGORY(lcSale)        // pos.sale: cart, totals, products
Q_DECLARE_LOGGING_CATEGORY(lcSync)        // pos.sync: catalogue synchronisation
Q_DECLARE_LOGGING_CATEGORY(lcAuth)        // pos.auth: tenant, device, sign-in, offline mode
Q_DECLARE_LOGGING_CATEGORY(lcControllers) // pos.controllers: the other controllers
Q_DECLARE_LOGGING_CATEGORY(lcUi)          // pos.ui: screens, dialogs, widgets
Q_DECLARE_LOGGING_CATEGORY(lcStartup)     // pos.startup: entry sequence, environment, error reports, updates
