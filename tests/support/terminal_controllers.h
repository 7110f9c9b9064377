#pragma once
// Registers every controller through the terminal's own registration functions, in the order its start-up calls
// them (entry sequence, root application, splash screen, the entry sequence's late ones). Controllers already
// registered stay; ProcessGuard deletes them all, the last registered first.
#include "app/controller/controllers.h"
#include "core/registry.h"

inline void registerTerminalControllers() {
  controllers::registerEntry();
  controllers::registerRoot();
  controllers::registerSplash();
  controllers::registerEntryLate();
}

// The controllers of a terminal started again: the registered ones go, the last registered first, and all are
// registered anew as the start-up does. Suites call it where each case starts on controllers of its own.
inline void restartTerminalControllers() {
  Get::reset();
  registerTerminalControllers();
}

