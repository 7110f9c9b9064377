#include "app/controller/order_controller/order_controller.h"

OrderController::OrderController(QObject *parent) : QObject(parent) {}
