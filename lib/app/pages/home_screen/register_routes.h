#pragma once
class AppNavigator;

// Registers "/home" (a single-instance route: opening it while a home screen is in the stack returns to it).
void registerHomeRoutes(AppNavigator &navigator);
