#pragma once
// Registers every controller through the terminal's own registration functions, in the order its start-up calls
// them (entry sequence, root application, splash screen, the entry sequence's late ones). Controllers already
// registered stay; ProcessGuard deletes them all, the last registered first.
#include "app/controller/controllers.h"

inline void registerTerminalControllers() {
  controllers::registerEntry();
  controllers::registerRoot();
  controllers::registerSplash();
  controllers::registerEntryLate();
}
