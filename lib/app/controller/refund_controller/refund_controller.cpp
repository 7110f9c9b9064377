#include "app/controller/refund_controller/refund_controller.h"

RefundController::RefundController(QObject *parent) : QObject(parent) {}
