#include "app/controller/home_controller/home_screen_controller.h"

HomeScreenController::HomeScreenController(QObject *parent) : QObject(parent) {}
