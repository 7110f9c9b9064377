/*
 * Loads the fixture files into `Data`, finds warehouses by id, builds and caches pages of the
 * catalogue synchronisation, and registers the back office's routes for login, tenants, devices,
 * warehouses, catalogue look-ups, item notes, an error-report collector, the update description
 * and images. `Data::load` must run before `registerRoutes`, since every route reads fixtures
 * through the `Data` it is given. The routes share two stores: the office's JSON state, whose
 * top-level lists and maps are all created before any route runs, and `Data`'s cache of sync
 * pages, which the notes route empties when it changes an item. Registered devices are also
 * written to `devicesFile` on each change and merged back in at the next start.
 */
#include "routes.h"
#include "catalogue.h"
#include "route_helpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrl>

namespace fbo {

// Reads every "*.json" file of `dir` in name order, each kept under its base name ("users.json" as
// "users"), and stops at the first file it cannot open or parse; `error` must not be null, and
// files read before the failure stay in `fx`. Only when all five required fixtures are present
// does `itemGroups` get its copy of "item_groups".
bool Data::load(const QString &dir, QString *error) {
  const QDir d(dir);
  const auto files = d.entryInfoList({"*.json"}, QDir::Files, QDir::Name);
  for (const QFileInfo &fi : files) {
    QFile f(fi.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly)) {
      *error = "cannot read " + fi.absoluteFilePath();
      return false;
    }
    auto j = parseJson(f.readAll());
    if (!j) {
      *error = "not JSON: " + fi.absoluteFilePath();
      return false;
    }
    fx[fi.completeBaseName().toStdString()] = *j;
  }
  for (const char *required : {"users", "tenants", "devices", "warehouses", "item_groups"}) {
    if (!fx.contains(required)) {
      *error = QString("missing %1.json in %2").arg(required, dir);
      return false;
    }
  }
  itemGroups = fx["item_groups"];
  return true;
}

// An unknown name gets a reference to one static null value, so the returned reference stays valid
// after the call.
const Json &Data::fixture(const char *name) const {
  static const Json empty;
  auto it = fx.find(name);
  return it == fx.end() ? empty : *it;
}

// Compares ids as text through `qs`, so a numeric id 3 matches "3". Returns -1 for an empty id, a
// warehouses fixture that is not an array, or no match.
int Data::warehouseIndex(const QString &id) const {
  const Json &list = fixture("warehouses");
  if (id.isEmpty() || !list.is_array()) return -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].is_object() && qs(list[i].value("id", Json())) == id) return int(i);
  return -1;
}

// Returns a 422 reply to send, or nothing when the id names a known warehouse; callers write `if
// (auto refused = ...) return *refused;`. The literal text "null" counts as no id because a query
// string writes a null value that way. `index` is written only on success and may be null.
std::optional<Reply> refuseWithoutWarehouse(const Data &data, const QString &id, const char *key, int *index) {
  if (id.isEmpty() || id == QLatin1String("null"))
    return messageReply(422, QString("%1 is required: stock is kept per store, and the request names no store").arg(QLatin1String(key)));
  const int at = data.warehouseIndex(id);
  if (at < 0) return messageReply(422, QString("Unknown warehouse %1").arg(id));
  if (index) *index = at;
  return std::nullopt;
}

namespace {

// Merges the saved map over `devices`, so a saved registration replaces a fixture device with the
// same id. A missing path or a file that cannot be opened is skipped silently; a file that does
// not parse to an object is reported and ignored.
void loadDevices(const QString &path, Json &devices) {
  QFile f(path);
  if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return;
  const Json saved = Json::parse(f.readAll().toStdString(), nullptr, false);
  if (!saved.is_object()) {
    std::fprintf(stderr, "fake_backoffice: %s is not readable; the registered devices start over\n", qPrintable(path));
    return;
  }
  for (auto it = saved.begin(); it != saved.end(); ++it) devices[it.key()] = it.value();
}

// `QSaveFile` writes a temporary file and replaces the old one only on `commit`, so a failed write
// leaves the previous file in place. The file is made readable and writable by its owner only.
void saveDevices(const QString &path, const Json &devices) {
  if (path.isEmpty()) return;
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return;
  f.write(QByteArray::fromStdString(devices.dump(2)));
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!f.commit()) std::fprintf(stderr, "fake_backoffice: cannot write %s\n", qPrintable(path));
}

} // namespace

// Pages are cached under "warehouse:start:limit", e.g. "0:200:200", and stay cached until
// something clears `syncPages`, as the notes route does. "totalResults" is always the whole
// catalogue's size; a `start` at or past the end gives an empty "result".
QByteArray syncPage(Data &data, int start, int limit, int warehouseIndex) {
  const QString key = QString::number(warehouseIndex) + QLatin1Char(':') + QString::number(start) + QLatin1Char(':') +
                      QString::number(limit);
  auto it = data.syncPages.constFind(key);
  if (it != data.syncPages.constEnd()) return *it;
  const int total = int(data.catalogue.size());
  // The same text as dumping {"statusCode", "totalResults", "start", "limit", "result"}, without copying items.
  QByteArray out = "{\"statusCode\":200,\"totalResults\":" + QByteArray::number(total) +
                   ",\"start\":" + QByteArray::number(start) + ",\"limit\":" + QByteArray::number(limit) +
                   ",\"result\":[";
  for (int i = start; i < std::min(total, start + limit); ++i) {
    if (i > start) out += ',';
    out += dumpJson(inWarehouse(data.catalogue.item(i), warehouseIndex));
  }
  out += "]}";
  data.syncPages.insert(key, out);
  return out;
}

// The routes capture `office` and `data` by pointer, so both must outlive every route registered
// here.
void registerRoutes(BackOffice &office, Data &data) {
  BackOffice *bo = &office;
  Data *d = &data;

  // Every stateful list exists from the start: routes hold references into the state while they work, and
  // adding a top-level key later would move them.
  for (const char *list : {"envelopes", "drawerTransactions", "paymentTransactions", "reconciliations"})
    stateList(office, list);
  for (const char *map : {"devices", "notes", "counters", "salesOrders"}) stateMap(office, map);
  // These keys hold null until the calls at the end of this function; creating them now means no
  // later insertion adds a top-level key.
  for (const char *lazy : {"customers", "drawers", "invoices"}) office.state()[lazy] = nullptr;

  // Devices connected before the run (fixtures) and those connected during it share one map.
  Json &devices = stateMap(office, "devices");
  for (const auto &dev : d->fixture("devices").value("connected", Json::array()))
    devices[dev.value("deviceId", std::string())] = dev;
  // Runs after the fixture devices are copied in, so registrations saved by an earlier run take
  // their place.
  loadDevices(d->devicesFile, devices);

  // ---- AUTH ----
  office.route("AUTH", "POST", "auth/login", [d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object()) return messageReply(400, "Invalid request body");
    const QString tenant = QString::fromUtf8(r.header("tenant"));
    if (!tenant.isEmpty() && !findBy(d->fixture("tenants"), "tenant", tenant))
      return messageReply(401, "Invalid tenant");
    const QString username = qs(body->value("username", Json()));
    const QString secret = qs(body->value("password", Json()));
    const Json *user = findBy(d->fixture("users"), "username", username);
    if (!user || secret.isEmpty() ||
        (secret != qs(user->value("password", Json())) && secret != qs(user->value("passcode", Json()))))
      return messageReply(401, "Invalid username or password");
    Json u = Json::object();
    // Fields the user record lacks are sent as null.
    for (const char *k : {"username", "id", "first_name", "last_name", "email", "permissionIds", "isAdmin"})
      u[k] = user->value(k, Json());
    // The user's names as a back office sends them with a session: the profile reads these.
    const QString first = qs(user->value("first_name", Json())).trimmed();
    const QString last = qs(user->value("last_name", Json())).trimmed();
    const QString full = QString(first + QLatin1Char(' ') + last).trimmed();
    // The user's own "full_name" wins; else "first last" trimmed (first "Ana" and no last name
    // gives "Ana"); else the username.
    u["full_name"] = user->value("full_name", Json(full.isEmpty() ? username.toStdString() : full.toStdString()));
    u["name"] = user->value("name", Json(username.toStdString()));
    return jsonReply(okBody(Json{{"token", user->value("token", std::string())}, {"user", u}}, "Login successful"));
  });

  office.route("AUTH", "POST", "auth/verify-open-product", [d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object()) return messageReply(400, "Invalid request body");
    const Json *user = findBy(d->fixture("users"), "username", qs(body->value("username", Json())));
    const QString secret = qs(body->value("userPassword", Json()));
    if (!user || secret.isEmpty() ||
        (secret != qs(user->value("password", Json())) && secret != qs(user->value("passcode", Json()))))
      return messageReply(401, "Invalid username or password");
    // A user without "canApproveOpenPrice" is refused even with the right password.
    if (!user->value("canApproveOpenPrice", false)) return messageReply(403, "User is not allowed to approve open prices");
    return jsonReply(okBody(Json{{"productId", body->value("productId", Json())}, {"approved", true}}, "Approved"));
  });

  // ---- TENANT ----
  office.route("TENANT", "GET", "tenant-info", [d](Request &r) {
    const Json *t = findBy(d->fixture("tenants"), "tenant", QString::fromUtf8(r.header("tenant")));
    if (!t) return messageReply(404, "Tenant not found");
    return jsonReply(okBody(t->value("result", Json::object())));
  });

  // ---- SETTING: devices ----
  office.route("SETTING", "GET", "devices/connect-device/*", [bo](Request &r) {
    const Json &devs = stateMap(*bo, "devices");
    const std::string id = r.param(0).toStdString();
    if (!devs.contains(id)) return messageReply(404, "Device not found");
    const Json &dev = devs[id];
    Json data = Json{{"status", 1}, {"deviceId", id}, {"deviceName", dev.value("deviceName", Json())}};
    if (!dev.value("warehouseId", Json()).is_null()) data["warehouseId"] = dev["warehouseId"];
    return jsonReply(Json{{"statusCode", 200}, {"message", "Device connected"}, {"data", data}});
  });

  // The fixture "codes" map turns a connect code into the warehouse the device is bound to. The
  // code is checked before the device id, and a device that connects again overwrites its earlier
  // registration, name included.
  office.route("SETTING", "GET", "devices/connect/*", [bo, d](Request &r) {
    const QString code = r.param(0);
    const QString deviceId = r.q("device_id");
    const Json &codes = d->fixture("devices").value("codes", Json::object());
    if (!codes.contains(code.toStdString())) return messageReply(404, "Invalid device code");
    if (deviceId.isEmpty() || deviceId == "null") return messageReply(400, "Device id is required");
    stateMap(*bo, "devices")[deviceId.toStdString()] =
        Json{{"deviceId", deviceId.toStdString()}, {"warehouseId", codes[code.toStdString()]}, {"deviceName", nullptr}};
    saveDevices(d->devicesFile, stateMap(*bo, "devices"));
    return jsonReply(Json{{"statusCode", 200}, {"message", "Device connected successfully."}});
  });

  // Unlike a connect, adding an id that is already registered is refused with 409. The warehouse
  // must match a fixture warehouse's "id".
  office.route("SETTING", "GET", "devices/add/manual", [bo, d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object()) return messageReply(400, "Invalid request body");
    const QString deviceId = qs(body->value("deviceId", Json()));
    const QString warehouseId = qs(body->value("warehouseId", Json()));
    if (deviceId.isEmpty()) return messageReply(400, "Device id is required");
    if (!findBy(d->fixture("warehouses"), "id", warehouseId)) return messageReply(404, "Warehouse not found");
    Json &devs = stateMap(*bo, "devices");
    if (devs.contains(deviceId.toStdString())) return messageReply(409, "Device already exists.");
    devs[deviceId.toStdString()] = Json{{"deviceId", deviceId.toStdString()},
                                        {"warehouseId", warehouseId.toStdString()},
                                        {"deviceName", body->value("deviceName", Json())}};
    saveDevices(d->devicesFile, devs);
    return jsonReply(Json{{"statusCode", 200}, {"message", "Device added successfully."}});
  });

  office.route("SETTING", "GET", "devices/warehouses", [d](Request &) {
    return jsonReply(okBody(d->fixture("warehouses")));
  });

  // ---- WAREHOUSE ----
  office.route("WAREHOUSE", "GET", "warehouses", [d](Request &) {
    return jsonReply(Json{{"statusCode", 200}, {"result", d->fixture("warehouses")},
                          {"totalResults", d->fixture("warehouses").size()}});
  });

  // ---- CATALOGS ----
  office.route("CATALOGS", "GET", "items/mobile-app", [d](Request &r) {
    // Either a "start" parameter or "sync=true" selects a sync page; everything else is treated as
    // a single-item look-up.
    if (r.has("start") || r.q("sync") == "true") {
      // A page of the synchronisation: pages of at most 200 from `start`, with the stock of the store asked for.
      int warehouse = 0;
      if (auto refused = refuseWithoutWarehouse(*d, r.q("warehouse_id"), "warehouse_id", &warehouse)) return *refused;
      const int start = std::max(0, intQuery(r, "start", 0));
      // A limit that is missing or not a number becomes 200, 500 becomes 200, and 0 becomes 1.
      const int limit = std::clamp(intQuery(r, "limit", 200), 1, 200);
      return Reply{200, syncPage(*d, start, limit, warehouse)};
    }
    // A look-up names the store whose stock it shows; without one, the first store's.
    const int lookupWarehouse = std::max(0, d->warehouseIndex(r.q("warehouse_id")));
    // A look-up by item code or barcode.
    const QString code = r.q("item_code");
    const QString upc = r.q("upc");
    if (code.isEmpty() && upc.isEmpty()) return messageReply(400, "item_code or upc is required");
    // An item's own code names it without walking the catalogue (a barcode or a variant's code does not).
    if (const Json *item = upc.isEmpty() ? d->catalogue.find(code) : nullptr)
      return jsonReply(Json{{"statusCode", 200},
                            {"success", true},
                            {"message", "Item found"},
                            {"data", itemDetail(inWarehouse(*item, lookupWarehouse))},
                            {"stockData", stockRows(*item, d->fixture("warehouses"))}});
    // Catalogue order decides: the first item that matches by code, barcode or extra barcode, or
    // that has a matching variant, answers. An item's own match is checked before its variants.
    for (const auto &item : d->catalogue.items()) {
      bool hit = !code.isEmpty() && qs(item["item_code"]) == code;
      if (!hit && !upc.isEmpty()) {
        hit = qs(item["upc"]) == upc;
        for (const auto &extra : item.value("additional_upc_list", Json::array()))
          hit = hit || qs(extra) == upc;
      }
      if (!hit) {
        // A variant is an item of its own to a back office: its code or barcode finds it, with its parent's
        // other fields and "variant_of" naming the parent.
        for (const auto &v : item.value("variants", Json::array())) {
          if (!v.is_object()) continue;
          const bool variantHit = (!code.isEmpty() && qs(v.value("item_code", Json())) == code) ||
                                  (!upc.isEmpty() && qs(v.value("upc", Json())) == upc);
          if (!variantHit) continue;
          // The variant's fields are laid over a copy of its parent. Emptying "variants" and
          // zeroing "has_variants" make the result read as a plain item.
          Json variant = item;
          for (const auto &[key, value] : v.items()) variant[key] = value;
          variant["variant_of"] = item["item_code"];
          variant["has_variants"] = 0;
          variant["variants"] = Json::array();
          return jsonReply(Json{{"statusCode", 200},
                                {"success", true},
                                {"message", "Item found"},
                                {"data", itemDetail(inWarehouse(variant, lookupWarehouse))},
                                {"stockData", stockRows(variant, d->fixture("warehouses"))}});
        }
        continue;
      }
      return jsonReply(Json{{"statusCode", 200},
                            {"success", true},
                            {"message", "Item found"},
                            {"data", itemDetail(inWarehouse(item, lookupWarehouse))},
                            {"stockData", stockRows(item, d->fixture("warehouses"))}});
    }
    return jsonReply(Json{{"statusCode", 404}, {"success", false}, {"message", "Item not found"}, {"data", nullptr}},
                     404);
  });

  office.route("CATALOGS", "GET", "item-groups", [d](Request &) {
    return jsonReply(Json{{"statusCode", 200}, {"result", d->itemGroups}});
  });

  // The path parameter may be an item code or an id, and the first item matching either is
  // changed. Any JSON value, null included, is taken as the notes.
  office.route("CATALOGS", "POST", "items/*/notes", [bo, d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object() || !body->contains("notes")) return messageReply(400, "notes is required");
    for (auto &item : d->catalogue.items()) {
      if (qs(item["item_code"]) != r.param(0) && qs(item["id"]) != r.param(0)) continue;
      item["notes"] = (*body)["notes"];
      // Cached sync pages hold the item's old text, so all of them are dropped.
      d->syncPages.clear();
      // Stored under the path parameter as given, so the same item's notes may sit under its code
      // or under its id.
      stateMap(*bo, "notes")[r.param(0).toStdString()] = (*body)["notes"];
      return jsonReply(okBody(Json{{"item_code", item["item_code"]}, {"notes", item["notes"]}}, "Notes updated"));
    }
    return messageReply(404, "Item not found");
  });

  // ---- SENTRY collector and update description ----
  office.route("SENTRY", "POST", "/api/*/envelope/", [bo](Request &r) {
    // Only the project and the body's size are kept; the body itself is discarded.
    stateList(*bo, "envelopes").push_back(Json{{"project", r.param(0).toStdString()}, {"size", r.body.size()}});
    // The reply id is a fresh random 64-bit number written in hex.
    return jsonReply(Json{{"id", QString::number(QRandomGenerator::global()->generate64(), 16).toStdString()}});
  });

  office.route("UPDATE", "GET", "/update.json", [d](Request &) {
    const Json &u = d->fixture("update");
    return jsonReply(Json{{"version", u.value("version", std::string("1.5.0"))},
                          {"url", QString("https://127.0.0.1:%1%2")
                                      .arg(d->ports.value("UPDATE"))
                                      .arg(qs(u.value("path", Json("/downloads/veltora-pos.zip"))))
                                      .toStdString()}});
  });

  // Images on the general host: a picture saved with a customer under its path, else a small PNG.
  office.route("SERVER_HOST", "GET", "/**", [bo](Request &r) {
    static const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    // The path is percent-decoded and its leading "/" dropped before the look-up in the state's
    // "images".
    const std::string path = QUrl::fromPercentEncoding(r.path.toUtf8()).mid(1).toStdString();
    const Json &saved = bo->state().value("images", Json::object());
    // Saved images are base64 text in the state and are served decoded, always as JPEG.
    if (saved.is_object() && saved.contains(path) && saved[path].is_string())
      return Reply{200, QByteArray::fromBase64(QByteArray::fromStdString(saved[path].get<std::string>())), "image/jpeg"};
    return Reply{200, png, "image/png"};
  });

  // The remaining route groups are registered against the same office and data.
  registerSettingRoutes(office, data);
  registerCustomerRoutes(office, data);
  registerPromotionRoutes(office, data);
  registerInvoiceRoutes(office, data);
  registerCashRoutes(office, data);
  registerStockRoutes(office, data);
  // The stateful records exist from the start, so that /__control/state shows them before first use.
  customers(office, data);
  drawers(office, data);
  invoices(office, data);
}

} // namespace fbo
