#pragma once
// The Customer page (home page 1) of the home screen.
class AppNavigator;

// Registers the customers page as home page 1.
void registerCustomerScreenPage();
// Route registration of this folder (called by the root application): the customers page.
void registerCustomerScreenRoutes(AppNavigator &navigator);
