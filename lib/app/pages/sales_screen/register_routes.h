#pragma once
// The Sales page (home page 0) of the home screen.
class AppNavigator;

// Registers the sales screen as home page 0.
void registerSalesScreenPage();
// Route registration of this folder (called by the root application): the sales page.
void registerSalesScreenRoutes(AppNavigator &navigator);
