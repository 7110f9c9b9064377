#pragma once
// Long-lived state of cash management: the store's safe and drawer list, the drawer-open gate read by the
// sale, checkout and invoice screens, and the sign-out flag of the drawer pages.
#include "app/model/authentication/drawer_amount.h"
#include "app/model/authentication/drawer_model.h"
#include "core/json.h"
#include "core/observable.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

class SalesController;
class HomeScreenController;

class CashController : public QObject {
  Q_OBJECT
public:
  explicit CashController(QObject *parent = nullptr);

  // True after every initDrawerListData (success or failure); the cash page clears it when it reloads.
  RxBool isDrawerListLoaded{false};
  // Set by sign-out; cleared by the cash pages.
  RxBool drawerSelectPending{false};
  RxBool isSafeDimmed{false};
  RxBool isFavourite{false};
  // The drawer-open gate, recomputed by checkDrawerOpened.
  RxBool isDrawerOpened{false};
  Rx<QList<DrawerAmount>> countRows;
  Rx<QList<DrawerAmount>> expectedRows;
  RxString notes;
  // The store safe as last reported (null: none).
  Rx<Json> safe;
  // Drawers open and opened by this device / every other drawer of the store.
  Rx<QList<DrawerModelData>> myDrawers;
  Rx<QList<DrawerModelData>> otherDrawers;
  RxBool isDrawerListLoading{false};

  // Reloads safe, myDrawers and otherDrawers for the saved warehouse; a drawer open on this device stores its
  // name as this user's POS profile name. Returns at once while a load runs. Never fails outward.
  QCoro::Task<void> initDrawerListData(QObject *context);

  // The gate is false exactly when a token is stored, this user has no POS profile name, the home page is
  // Sales (0) and the drawer list has been loaded; true otherwise. Writes isDrawerOpened and returns it.
  bool checkDrawerOpened();

  // True when any drawer of myDrawers is open (a warehouse change is refused then).
  bool anyMyDrawerOpen() const;

private:
  SalesController *m_sales = nullptr;
  HomeScreenController *m_home = nullptr;
};
