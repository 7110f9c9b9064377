#include "app/controller/auth_controller/auth_controller.h"

AuthenticationController::AuthenticationController(QObject *parent) : QObject(parent) {}
