#pragma once
class AppNavigator;
// The Cash Management page, the safe and drawer page ("/store_safe_cash_manage" with {"isSafe", "id"}), the
// Cash Drawers settings tab and the manage-cash dialogs' way back to their menu.
void registerCashManagementRoutes(AppNavigator &navigator);
