#include "app/controller/sales_controller/product_controller.h"
#include "core/registry.h"
#include "app/controller/sales_controller/sales_controller.h"
ProductController::ProductController(QObject *parent) : QObject(parent) {
  Get::find<SalesController>();
}
