#include "app/controller/printer_controller/printer_controller.h"

PrinterController::PrinterController(QObject *parent) : QObject(parent) {}
