/*
 * Defines the controller's constructor and the fixed card-type names that isCardTypeName compares
 * lower-cased mode names against.
 */
#include "app/controller/order_controller/order_controller.h"

OrderController::OrderController(QObject *parent) : QObject(parent) {}

// The function-local static is built once, on the first call. Its entries are lower-case to match
// toLower.
const QStringList &OrderController::cardTypeNames() {
  static const QStringList names{QStringLiteral("debit"), QStringLiteral("credit card"), QStringLiteral("master card"),
                                 QStringLiteral("visa")};
  return names;
}
