/*
 * Registers with SettingsTabs a factory that creates a new GeneralScreen for the General tab.
 */
#include "app/pages/setting_screen/general/register_general_tab.h"

#include "app/pages/home_screen/home_registration.h"
#include "app/pages/setting_screen/general/general_screen.h"

void registerGeneralTab() {
  SettingsTabs::registerTab(SettingsTabs::General, [] { return new GeneralScreen(); });
}
