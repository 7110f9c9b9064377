#include "app/controller/customer_controller/customer_controller.h"

CustomerController::CustomerController(QObject *parent) : QObject(parent) {}
