/*
 * Defines LoginController's constructor, which only hands its parent to QObject.
 */
#include "app/controller/login_controller/login_controller.h"

LoginController::LoginController(QObject *parent) : QObject(parent) {}
