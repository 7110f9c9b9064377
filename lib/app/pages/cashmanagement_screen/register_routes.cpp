/*
 * Registers the cash-management screens with the app: the Cash Management home page, the Cash
 * Drawers settings tab, and a navigator route whose arguments pick a safe or a drawer by id. It
 * then runs the install hooks of the cash modals and of the cash-move question dialogs.
 */
#include "app/pages/cashmanagement_screen/register_routes.h"

#include "app/components/app_navigator.h"
#include "app/components/cash_management/cash_management_modal.h"
#include "app/model/route_args.h"
#include "app/pages/cashmanagement_screen/Screens/cashmanagementscreen.h"
#include "app/pages/cashmanagement_screen/Screens/storesafe_cashmanage.h"
#include "app/pages/cashmanagement_screen/custom_widgets/cash_move_question_dialog.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/setting_screen/cash_drawers/cash_drawers.h"

void registerCashManagementRoutes(AppNavigator &navigator) {
  HomePages::registerPage(HomePages::CashManagement, [] { return new CashmanagementScreen(); });
  SettingsTabs::registerTab(SettingsTabs::CashDrawers, [] { return new CashDrawers(); });
  // Each time the route is opened it builds a new StoreSafeCashManagement from the arguments'
  // isSafe flag and id.
  navigator.registerRoute<StoreSafeCashManageArgs>(QStringLiteral("/store_safe_cash_manage"), [](const StoreSafeCashManageArgs &args) {
    return new StoreSafeCashManagement(args.isSafe, args.id);
  });
  cash_modals::installCancelOpener();
  AppCashMoveQuestions::install();
}
