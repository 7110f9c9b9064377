#include "app/controller/cash_controller/cash_controller.h"

#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/registry.h"
#include "utils/repository/rudido_network_repository.h"

#include <QDebug>
#include <QPointer>

CashController::CashController(QObject *parent) : QObject(parent) {
  // The sale, authentication and home controllers are registered before this one.
  m_sales = Get::find<SalesController>();
  Get::find<AuthenticationController>();
  m_home = Get::find<HomeScreenController>();
}

QCoro::Task<void> CashController::initDrawerListData(QObject *context) {
  if (isDrawerListLoading.value()) co_return;
  isDrawerListLoading.set(true);
  QPointer<CashController> self(this);
  try {
    const Json reply = co_await RudIdoNetworkRepository::getSafeList(context);
    if (!self) co_return;
    const Json &body = json::at(reply, "body");
    const Json &children = json::at(body, "childDrawers");
    if (!children.is_array()) throw std::runtime_error("the drawer list reply has no drawer list");
    const Json &safeJson = json::at(body, "safe");
    safe.set(safeJson.is_object() ? safeJson : Json());
    myDrawers.set({});
    otherDrawers.set({});
    for (Json element : children) {
      if (element.is_object()) {
        element["pos_profile_name"] = json::at(element, "name");
        const Json &open = json::at(element, "isOpen");
        element["button_name"] = (open.is_boolean() && open.get<bool>()) ? "Close" : "Open";
      }
      const DrawerModelData drawer = DrawerModelData::fromJson(element);
      const QString deviceId = getDeviceId();
      if (!deviceId.isEmpty() && deviceId != QLatin1String("null") && deviceId == drawer.openedByDeviceId &&
          drawer.isOpen.value_or(false)) {
        myDrawers.update([&](QList<DrawerModelData> &list) { list.append(drawer); });
        saveSelectedPOSProfileName(drawer.name.value_or(QString()));
      } else {
        otherDrawers.update([&](QList<DrawerModelData> &list) { list.append(drawer); });
      }
    }
  } catch (const std::exception &e) {
    qWarning().noquote() << "the error in fetching pos profile list is" << e.what();
  }
  if (!self) co_return;
  isDrawerListLoading.set(false);
  isDrawerListLoaded.set(true);
}

bool CashController::checkDrawerOpened() {
  const bool signedIn = !getSessionText(session_keys::token).isEmpty();
  const std::optional<QString> profile = getSelectedPOSProfileName();
  const bool noProfile = !profile || profile->isEmpty();
  const bool onSales = !m_home || m_home->pageIndex.value() == 0;
  const bool gate = !(signedIn && noProfile && onSales && isDrawerListLoaded.value());
  isDrawerOpened.set(gate);
  return gate;
}

bool CashController::anyMyDrawerOpen() const {
  for (const DrawerModelData &d : myDrawers.value())
    if (d.isOpen.value_or(false)) return true;
  return false;
}
