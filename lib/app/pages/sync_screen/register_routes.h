#pragma once
// The product synchronisation's screens: the first-sync route "/first_sync", the settings tab "Product Sync"
// and the repeat question. Called by the root application's route registration.
class AppNavigator;

void registerProductSyncRoutes(AppNavigator &navigator);
// Plugs the "Product Sync" tab into the settings shell (done by registerProductSyncRoutes too).
void registerProductSyncTab();
