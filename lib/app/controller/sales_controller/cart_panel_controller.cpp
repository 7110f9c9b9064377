/*
 * Holds the cart panel's open state; construction only sets the parent.
 */
#include "app/controller/sales_controller/cart_panel_controller.h"

CartPanelController::CartPanelController(QObject *parent) : QObject(parent) {}
