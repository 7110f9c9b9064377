#pragma once
// Service roots of the back office, built once from the environment file at first use.
#include <QString>

class ApiAppConstants {
public:
  // "https://" + SERVER_HOST_<X> + "/api/"; a missing key gives a root without a host.
  static QString apiEndPointAuth();
  static QString apiEndPointSetting();
  static QString apiEndPointTenant();
  static QString apiEndPointInvoice();
  static QString apiEndPointPromotions();
  static QString apiEndPointCatalogs();
  static QString apiEndPointCASHMANAGEMENT();
  static QString apiEndPointCustomer();
  static QString apiEndPointWarehouse();
  static QString apiEndPointReconsiliation();
  // "http://" + SERVER_HOST + "/api/": the general root, used only to recognise back-office addresses.
  static QString apiEndPoint();
  // "https://" + SERVER_HOST, no trailing slash: the base of image addresses.
  static QString apiRootUrl();
  // The full address of a back-office image: "" for an empty path, else apiRootUrl() + "/" + path
  // (no second "/" when the path already starts with one).
  static QString imageUrl(const QString &path);
  // APP_UPDATE_JSON unchanged.
  static QString appUpdateJsonURL();

  // apiEndPointAuth() + "auth/login".
  static QString login();
  // apiEndPointCatalogs() + "items/mobile-app?item_code=..&upc=..&variants=true&warehouse_id=.." with every
  // value percent-encoded; the saved warehouse's id of the current user, or empty when there is none.
  static QString getItemsDetail(const QString &itemCode, const QString &upc);

  // Forgets the cached roots so the next read takes the environment again (tests).
  static void resetForTests();
};
