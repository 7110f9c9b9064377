#include "app/controller/sales_controller/sales_controller.h"

SalesController::SalesController(QObject *parent) : QObject(parent) {}
