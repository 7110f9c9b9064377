#pragma once
// Plugs the General tab into the settings page (call from the root application's route registration).
void registerGeneralTab();
