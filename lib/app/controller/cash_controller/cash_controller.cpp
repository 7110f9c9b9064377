#include "app/controller/cash_controller/cash_controller.h"
#include "core/registry.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
CashController::CashController(QObject *parent) : QObject(parent) {
  // The sale, authentication and home controllers are registered before this one.
  Get::find<SalesController>();
  Get::find<AuthenticationController>();
  Get::find<HomeScreenController>();
}
