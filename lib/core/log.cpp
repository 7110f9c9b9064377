/*
 * Defines the logging categories that core/log.h declares; each lc variable is bound to the dotted
 * category name that QT_LOGGING_RULES matches against.
 */
#include "core/log.h"

Q_LOGGING_CATEGORY(lcCore, "pos.core")
Q_LOGGING_CATEGORY(lcRecords, "pos.records")
Q_LOGGING_CATEGORY(lcStore, "pos.store")
Q_LOGGING_CATEGORY(lcTransport, "pos.transport")
Q_LOGGING_CATEGORY(lcBackOffice, "pos.backoffice")
Q_LOGGING_CATEGORY(lcSale, "pos.sale")
Q_LOGGING_CATEGORY(lcSync, "pos.sync")
Q_LOGGING_CATEGORY(lcAuth, "pos.auth")
Q_LOGGING_CATEGORY(lcControllers, "pos.controllers")
Q_LOGGING_CATEGORY(lcUi, "pos.ui")
Q_LOGGING_CATEGORY(lcStartup, "pos.startup")
