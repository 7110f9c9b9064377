/*
 * Turns environment values into the back office's service roots and into a few full request
 * addresses. Every root goes through cached(), which memoizes the built text under a name in one
 * process-wide hash, so each name reads the environment once and later changes are not seen until
 * resetForTests() empties the hash. Service roots are cached under their environment key; the
 * general, image and update entries use names starting with '#', apart from those keys. Request
 * addresses append fixed paths to a root on every call.
 */
#include "utils/app_constants.h"

#include "utils/environment.h"
#include "utils/repository/repository_frame.h"

#include <QHash>

namespace {

// A function-local static, so the hash exists from the first call on, whichever root is asked for
// first.
QHash<QString, QString> &cache() {
  static QHash<QString, QString> c;
  return c;
}

// Each root is built once, at its first use, from the environment value as it stands.
QString cached(const QString &name, const std::function<QString()> &make) {
  // A hit returns the stored text without calling make; a miss calls make once and stores whatever
  // it gives, an empty text included.
  auto it = cache().constFind(name);
  if (it != cache().constEnd()) return *it;
  const QString value = make();
  cache().insert(name, value);
  return value;
}

QString secureRoot(const char *key) {
  const QString k = QString::fromLatin1(key);
  return cached(k, [k]() -> QString { return QStringLiteral("https://") + getEnv(k) + QStringLiteral("/api/"); });
}

} // namespace

QString ApiAppConstants::apiEndPointAuth() { return secureRoot("SERVER_HOST_AUTH"); }
QString ApiAppConstants::apiEndPointSetting() { return secureRoot("SERVER_HOST_SETTING"); }
QString ApiAppConstants::apiEndPointTenant() { return secureRoot("SERVER_HOST_TENANT"); }
QString ApiAppConstants::apiEndPointInvoice() { return secureRoot("SERVER_HOST_INVOICE"); }
QString ApiAppConstants::apiEndPointPromotions() { return secureRoot("SERVER_HOST_PROMOTIONS"); }
QString ApiAppConstants::apiEndPointCatalogs() { return secureRoot("SERVER_HOST_CATALOGS"); }
QString ApiAppConstants::apiEndPointCASHMANAGEMENT() { return secureRoot("SERVER_HOST_CASHMANAGEMENT"); }
QString ApiAppConstants::apiEndPointCustomer() { return secureRoot("SERVER_HOST_CUSTOMER"); }
QString ApiAppConstants::apiEndPointWarehouse() { return secureRoot("SERVER_HOST_WAREHOUSE"); }
QString ApiAppConstants::apiEndPointReconsiliation() { return secureRoot("SERVER_HOST_STOCK_RECONSILIATION"); }

QString ApiAppConstants::apiEndPoint() {
  return cached(QStringLiteral("#general"),
                []() -> QString { return QStringLiteral("http://") + getEnv(QStringLiteral("SERVER_HOST")) + QStringLiteral("/api/"); });
}

QString ApiAppConstants::apiRootUrl() {
  // Pictures of customers' documents come from here: over TLS like every other call.
  return cached(QStringLiteral("#root"), []() -> QString { return QStringLiteral("https://") + getEnv(QStringLiteral("SERVER_HOST")); });
}

QString ApiAppConstants::imageUrl(const QString &path) {
  if (path.isEmpty()) return QString();
  const QString root = apiRootUrl();
  if (path.startsWith(QLatin1Char('/'))) return root + path;
  return root + QLatin1Char('/') + path;
}

QString ApiAppConstants::appUpdateJsonURL() {
  return cached(QStringLiteral("#update"), [] { return getEnv(QStringLiteral("APP_UPDATE_JSON")); });
}

QString ApiAppConstants::login() { return apiEndPointAuth() + QStringLiteral("auth/login"); }

// The saved warehouse id is read on every call, not cached. Null inputs are turned into empty,
// non-null texts before they reach repo::Query::add.
QString ApiAppConstants::getItemsDetail(const QString &itemCode, const QString &upc) {
  const QString warehouseId = repo::savedWarehouseId();
  return repo::buildUrl(apiEndPointCatalogs(), {QStringLiteral("items"), QStringLiteral("mobile-app")},
                        repo::Query()
                            .add(QStringLiteral("item_code"), itemCode.isNull() ? QStringLiteral("") : itemCode)
                            .add(QStringLiteral("upc"), upc.isNull() ? QStringLiteral("") : upc)
                            .add(QStringLiteral("variants"), QStringLiteral("true"))
                            .add(QStringLiteral("warehouse_id"),
                                 warehouseId.isNull() ? QStringLiteral("") : warehouseId));
}

// Only the memoized roots are dropped; each next read rebuilds its root from the environment as it
// then stands.
void ApiAppConstants::resetForTests() { cache().clear(); }
