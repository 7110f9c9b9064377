// The readers of the sign-in replies: each well-formed reply gives its typed value, each malformed one a typed
// failure that carries the status and the back office's message. The result maps are shaped as the transport
// hands them over ({"body", "headers", "statusCode", "error_description"}, or null for no reply at all).
#include <QtTest>
#include "core/json.h"

#include "app/model/offline/offline_auth_data_model.h"
#include "app/model/record_read_error.h"
#include "app/model/sign_in/sign_in_records.h"
#include "utils/repository/sign_in_replies.h"
#include "support/reply_table.h"

using namespace reply_table;

namespace {

// Joins the five tenant fields with '|' in declaration order, so an expected text such as
// "TEN-2||||" reads as the id followed by four empty fields.
QString describeTenant(const TenantInfo &t) {
  return QStringList{t.id, t.name, t.email, t.appIconLogo, t.appFullQualifiedUrl}.join(QLatin1Char('|'));
}
// A missing warehouse id prints as "-", so rows can tell "no warehouse" apart from an empty text.
QString describeDevice(const DeviceConnection &d) {
  return QString(d.connected ? QStringLiteral("connected") : QStringLiteral("not connected")) + QLatin1Char('|') +
         d.warehouseId.value_or(QStringLiteral("-"));
}
// Each store becomes "id=name", with "-" for a missing part, joined by commas; an empty list gives
// "", which is what the "empty list" row expects.
QString describeStores(const QList<GetStoreData> &stores) {
  QStringList out;
  for (const GetStoreData &s : stores)
    out << QString(s.id.value_or(QStringLiteral("-")) + QLatin1Char('=') + s.name.value_or(QStringLiteral("-")));
  return out.join(',');
}
// Writes nine fields: the token, the message, then the user's id, username, first name,
// permissions joined by '+', "admin" or "user", email and phone, with "-" for none. For example,
// the bare user gives "USR-2|admin|||user|-|-": an empty first name, no permissions, then the flag
// word.
QString describeSignIn(const SignInResult &r) {
  const SignedInUser &u = r.user;
  return QStringList{r.token,
                     r.message,
                     u.id,
                     u.username,
                     u.firstName,
                     u.permissionIds.join(QLatin1Char('+')),
                     u.isAdmin ? QStringLiteral("admin") : QStringLiteral("user"),
                     u.email.value_or(QStringLiteral("-")),
                     u.phone.value_or(QStringLiteral("-"))}
      .join(QLatin1Char('|'));
}

} // namespace

// Each replyValue turns a record back into a reply map. The structured binding only compiles while
// the bound names match the record's member count, so adding a member to TenantInfo stops this
// from compiling until it is bound and keyed here too.
Json replyValue(const TenantInfo &t) {
  const auto &[id, name, email, appIconLogo, appFullQualifiedUrl] = t;
  return replyFields({"id", "name", "email", "appIconLogo", "appFullQualifiedUrl"}, id, name, email, appIconLogo,
                     appFullQualifiedUrl);
}
Json replyValue(const DeviceConnection &d) {
  const auto &[connected, warehouseId] = d;
  return replyFields({"connected", "warehouseId"}, connected, warehouseId);
}
Json replyValue(const GetStoreData &s) {
  const auto &[id, name] = s;
  return replyFields({"id", "name"}, id, name);
}
// Twelve bound names, in the same order as the twelve keys, so a SignedInUser with another member
// count fails to compile here.
Json replyValue(const SignedInUser &u) {
  const auto &[id, username, firstName, permissionIds, isAdmin, fullName, name, email, phone, birthDate, roleName,
               record] = u;
  return replyFields({"id", "username", "firstName", "permissionIds", "isAdmin", "fullName", "name", "email", "phone",
                      "birthDate", "roleName", "record"},
                     id, username, firstName, permissionIds, isAdmin, fullName, name, email, phone, birthDate,
                     roleName, record);
}
Json replyValue(const SignInResult &r) {
  const auto &[token, message, user] = r;
  return replyFields({"token", "message", "user"}, token, message, user);
}

class TestSignInReplies : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The local back office's replies, recorded, each read whole by its reader.
  void recordedRepliesWhole_data() {
    // Each row names a recorded reply and its record type, and its lambda reads that reply with
    // the matching reader and hands the result to whole(). checkWhole runs the rows.
    wholeColumns();
    wholeRow("tenant-info", "TenantInfo", [](const Json &r) { return whole(sign_in_replies::readTenant(r)); });
    wholeRow("devices-connect-device", "DeviceConnection",
             [](const Json &r) { return whole(sign_in_replies::readDeviceConnection(r)); });
    wholeRow("devices-warehouses", "GetStoreData", [](const Json &r) { return whole(sign_in_replies::readWarehouses(r)); });
    wholeRow("auth-login", "SignInResult", [](const Json &r) { return whole(sign_in_replies::readSignIn(r)); });
  }
  void recordedRepliesWhole() { checkWhole(); }

  void tenant_data() {
    columns();
    const Json tenant{{"id", "TEN-1"}, {"name", "Veltora Demo"}, {"email", "o@example.test"},
                      {"appIconLogo", "logo.png"}, {"appFullQualifiedUrl", "https://demo.example"}};
    okRow("every field", replyOf(200, Json{{"statusCode", 200}, {"result", tenant}}),
          "TEN-1|Veltora Demo|o@example.test|logo.png|https://demo.example");
    // An absent field and a null "name" both read as empty text rather than failing the read.
    okRow("absent and null fields read as empty",
          replyOf(200, Json{{"result", Json{{"id", "TEN-2"}, {"name", nullptr}}}}), "TEN-2||||");
    // With no "result" the read fails as Unreadable, and the failure keeps the status 200 and the
    // body's own "message", here "ok".
    failRow("no tenant record", replyOf(200, Json{{"statusCode", 200}, {"message", "ok"}}), Kind::Unreadable, 200, "ok");
    // When the body carries no message text, the row expects "<fallback>" in place of one.
    failRow("tenant record a list", replyOf(200, Json{{"result", Json::array()}}), Kind::Unreadable, 200, "<fallback>");
    // A field of the wrong type fails the whole read, unlike null, which reads as empty.
    failRow("name a number", replyOf(200, Json{{"result", Json{{"id", "T"}, {"name", 5}}}}), Kind::Unreadable, 200,
            "<fallback>");
    failRow("body a text", replyOf(200, Json("ok")), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("Not here"));
  }
  void tenant() {
    QFETCH(Json, reply);
    check(sign_in_replies::readTenant(reply), describeTenant);
  }

  void deviceConnection_data() {
    columns();
    // The expected texts show that a status of 1, or "1" as text, reads as connected, and 0 as
    // known but not connected. A warehouse id that is not text becomes none instead of a failure.
    okRow("connected with a warehouse",
          replyOf(200, Json{{"data", Json{{"status", 1}, {"warehouseId", "WH-001"}}}}), "connected|WH-001");
    okRow("connected without a warehouse", replyOf(200, Json{{"data", Json{{"status", 1}}}}), "connected|-");
    okRow("warehouse id not a text is none", replyOf(200, Json{{"data", Json{{"status", 1}, {"warehouseId", 7}}}}),
          "connected|-");
    okRow("status 0: known, not connected", replyOf(200, Json{{"data", Json{{"status", 0}}}}), "not connected|-");
    okRow("status as text", replyOf(200, Json{{"data", Json{{"status", "1"}}}}), "connected|-");
    // A missing "data", or a "data" that is text, fails as Unreadable.
    failRow("no data", replyOf(200, Json{{"statusCode", 200}}), Kind::Unreadable, 200, "<fallback>");
    failRow("data a text", replyOf(200, Json{{"data", "yes"}}), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("Not here"));
  }
  void deviceConnection() {
    QFETCH(Json, reply);
    check(sign_in_replies::readDeviceConnection(reply), describeDevice);
  }

  void deviceCode_data() {
    columns();
    // The device code reader ignores the body: a 200 carrying only an empty text is still
    // accepted.
    okRow("accepted", replyOf(200, Json{{"message", "Device connected successfully."}}), "accepted");
    okRow("accepted whatever the body", replyOf(200, Json("")), "accepted");
    commonFailures(QStringLiteral("Not here"));
  }
  void deviceCode() {
    QFETCH(Json, reply);
    check(sign_in_replies::readDeviceCode(reply), [](const Accepted &) { return QStringLiteral("accepted"); });
  }

  void registration_data() {
    columns();
    // Success is decided by the exact message "Device added successfully." on a 200 or 201.
    // Another message, or the same words in another case, at 200 is Unreadable and carries that
    // message, while 409 is Refused.
    okRow("added", replyOf(200, Json{{"statusCode", 200}, {"message", "Device added successfully."}}),
          "Device added successfully.");
    okRow("added, whatever the status", replyOf(201, Json{{"message", "Device added successfully."}}),
          "Device added successfully.");
    failRow("200 with another message", replyOf(200, Json{{"message", "Pending approval"}}), Kind::Unreadable, 200,
            "Pending approval");
    failRow("already registered", replyOf(409, Json{{"message", "Device already exists."}}), Kind::Refused, 409,
            "Device already exists.");
    failRow("message of another case", replyOf(200, Json{{"message", "device added successfully."}}),
            Kind::Unreadable, 200, "device added successfully.");
    // A null Json stands for no reply at all: NoReply with status -1.
    failRow("no reply", Json(), Kind::NoReply, -1, "<fallback>");
    // replyOf's third argument is the transport's error description; with a null body at 500 it
    // becomes the failure's message.
    failRow("transport error text", replyOf(500, Json(), "Internal Server Error"), Kind::Refused, 500,
            "Internal Server Error");
  }
  void registration() {
    QFETCH(Json, reply);
    check(sign_in_replies::readRegistration(reply), [](const DeviceRegistration &r) { return r.message; });
  }

  void warehouses_data() {
    columns();
    okRow("two stores", replyOf(200, Json{{"result", Json::array({Json{{"id", "WH-1"}, {"name", "North"}},
                                                                   Json{{"id", "WH-2"}, {"name", "South"}}})}}),
          "WH-1=North,WH-2=South");
    okRow("empty list", replyOf(200, Json{{"result", Json::array()}}), "");
    // The numeric id 12 reads as the text "12" and the null name as none ("-"), while the entry
    // "x", not being a map, is skipped without failing the list.
    okRow("a number id as its text, an entry not a map skipped",
          replyOf(200, Json{{"result", Json::array({Json{{"id", 12}, {"name", nullptr}}, Json("x")})}}), "12=-");
    failRow("no list", replyOf(200, Json{{"statusCode", 200}}), Kind::Unreadable, 200, "<fallback>");
    // A "result" that is a map instead of a list fails as Unreadable.
    failRow("list a map", replyOf(200, Json{{"result", Json{{"id", "WH-1"}}}}), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("Not here"));
  }
  void warehouses() {
    QFETCH(Json, reply);
    check(sign_in_replies::readWarehouses(reply), describeStores);
  }

  void signIn_data() {
    columns();
    // The user's "first_name" key fills firstName, and the number phone 5550100 is expected as the
    // text "5550100".
    const Json user{{"username", "cashier"}, {"id", "USR-3"},     {"first_name", "Casey"},
                    {"email", "c@example.test"}, {"phone", 5550100}, {"permissionIds", Json::array({"POS_GENERAL"})},
                    {"isAdmin", false}};
    // Every login reply carries "Login successful", so each failing sign-in row below expects that
    // message as its failure text.
    auto login = [](const Json &result) { return replyOf(200, Json{{"result", result}, {"message", "Login successful"}}); };
    okRow("user and token", login(Json{{"token", "tok-1"}, {"user", user}}),
          "tok-1|Login successful|USR-3|cashier|Casey|POS_GENERAL|user|c@example.test|5550100");
    Json bare{{"username", "admin"}, {"id", "USR-2"}};
    okRow("permissions and flag absent", login(Json{{"token", "tok-2"}, {"user", bare}}),
          "tok-2|Login successful|USR-2|admin|||user|-|-");
    // A copy of the bare user with isAdmin true and a null permission list: null reads as no
    // permissions, and the flag prints as "admin".
    Json admin = bare;
    admin["isAdmin"] = true;
    admin["permissionIds"] = nullptr;
    okRow("administrator, permissions null", login(Json{{"token", "tok-3"}, {"user", admin}}),
          "tok-3|Login successful|USR-2|admin|||admin|-|-");
    failRow("no token", login(Json{{"user", user}}), Kind::Unreadable, 200, "Login successful");
    failRow("token a number", login(Json{{"token", 5}, {"user", user}}), Kind::Unreadable, 200, "Login successful");
    failRow("user a text", login(Json{{"token", "t"}, {"user", "cashier"}}), Kind::Unreadable, 200,
            "Login successful");
    // A text flag, a number inside the permission list, or an id that is a map each fail the read:
    // these fields are typed strictly, unlike the profile values in profileValues.
    Json badFlag = user;
    badFlag["isAdmin"] = "yes";
    failRow("flag a text", login(Json{{"token", "t"}, {"user", badFlag}}), Kind::Unreadable, 200, "Login successful");
    Json badPermissions = user;
    badPermissions["permissionIds"] = Json::array({"POS_GENERAL", 7});
    failRow("a permission not a text", login(Json{{"token", "t"}, {"user", badPermissions}}), Kind::Unreadable, 200,
            "Login successful");
    Json badId = user;
    badId["id"] = Json::object();
    failRow("id a map", login(Json{{"token", "t"}, {"user", badId}}), Kind::Unreadable, 200, "Login successful");
    // A 401 is Refused and carries the body's message.
    failRow("refused", replyOf(401, Json{{"statusCode", 401}, {"message", "Invalid username or password"}}),
            Kind::Refused, 401, "Invalid username or password");
    commonFailures(QStringLiteral("Not here"));
  }
  void signIn() {
    QFETCH(Json, reply);
    check(sign_in_replies::readSignIn(reply), describeSignIn);
  }

  void openProductApproval_data() {
    columns();
    okRow("approved", replyOf(200, Json{{"result", Json{{"approved", true}}}}), "accepted");
    okRow("approved, answered 201", replyOf(201, Json{{"result", Json{{"approved", true}}}}), "accepted");
    failRow("not allowed", replyOf(403, Json{{"message", "User is not allowed to approve open prices"}}),
            Kind::Refused, 403, "User is not allowed to approve open prices");
    commonFailures(QStringLiteral("Not here"));
  }
  void openProductApproval() {
    QFETCH(Json, reply);
    check(sign_in_replies::readOpenProductApproval(reply), [](const Accepted &) { return QStringLiteral("accepted"); });
  }

  // The user record is kept as it was sent, key order and number forms included, for the offline record.
  void userRecordKeptAsSent() {
    const Json record = Json::parse(R"({"username":"c","id":"U","price":20.0,"zeta":1,"alpha":{"b":2,"a":1}})");
    const SignedInUser user = sign_in_records::readUser(record);
    QCOMPARE(json::dump(sign_in_records::userRecord(user)), json::dump(record));
    // A default-constructed user keeps no record, so its written record is the empty map.
    QCOMPARE(json::dump(sign_in_records::userRecord(SignedInUser{})), QByteArray("{}"));
  }

  // The profile values: a text as it is, a number or flag in its JSON form, anything else none.
  void profileValues() {
    // A text is kept as it is, the number 5550100 becomes "5550100", true becomes "true" and 1.5
    // becomes "1.5". The null email and the list role name read as none.
    const SignedInUser u = sign_in_records::readUser(Json{{"full_name", "Casey Till"}, {"phone", 5550100},
                                                          {"birth_date", true}, {"email", nullptr},
                                                          {"role_name", Json::array({"a"})}, {"name", 1.5}});
    QCOMPARE(u.fullName.value_or("-"), QStringLiteral("Casey Till"));
    QCOMPARE(u.phone.value_or("-"), QStringLiteral("5550100"));
    QCOMPARE(u.birthDate.value_or("-"), QStringLiteral("true"));
    QCOMPARE(u.name.value_or("-"), QStringLiteral("1.5"));
    QVERIFY(!u.email);
    QVERIFY(!u.roleName);
  }

  // The tenant is written by the same table, in its key order.
  void tenantWrittenInOrder() {
    // Aggregate order must follow the binding in replyValue: id, name, email, icon, URL.
    const TenantInfo t{"TEN-1", "Veltora Demo", "o@example.test", "logo.png", "https://demo.example"};
    const QByteArray expected = R"({"id":"TEN-1","name":"Veltora Demo","email":"o@example.test","appIconLogo":"logo.png",)"
                                R"("appFullQualifiedUrl":"https://demo.example"})";
    QCOMPARE(json::dump(sign_in_records::writeTenant(t)), expected);
    // Reading back the written tenant gives an equal record, so the writer and reader agree on
    // every key.
    QCOMPARE(sign_in_records::readTenant(sign_in_records::writeTenant(t)), t);
  }

  // The offline record's user: identity from the record, profile values from the user record it keeps.
  void offlineRecordUser() {
    OfflineAuthData d;
    d.userId = "USR-9";
    d.username = "nora";
    d.firstName = "Nora";
    d.isAdmin = true;
    d.permissionIds = {"POS_GENERAL"};
    // The kept record's "username" differs from d.username; the checks below show identity comes
    // from the offline record's own fields, while email comes from the kept user record.
    d.userData = KeptValue(Json{{"username", "someone else"}, {"email", "n@example.test"}});
    const SignedInUser u = d.signedInUser();
    QCOMPARE(u.id, QStringLiteral("USR-9"));
    QCOMPARE(u.username, QStringLiteral("nora"));
    QCOMPARE(u.firstName, QStringLiteral("Nora"));
    QVERIFY(u.isAdmin);
    QCOMPARE(u.permissionIds, QStringList{"POS_GENERAL"});
    QCOMPARE(u.email.value_or("-"), QStringLiteral("n@example.test"));
    // The user built from the offline record writes back exactly the kept user data.
    QCOMPARE(sign_in_records::userRecord(u), Json(d.userData));
  }

  // The offline record's table: every key in order, a missing permission list refused, no value in the error.
  void offlineRecordTable() {
    OfflineAuthData d;
    d.tenantId = "demo";
    d.storeId = "WH-1";
    d.storeName = "North";
    d.userId = "U";
    d.username = "u";
    d.passcode = "$argon2id$secret-hash";
    d.firstName = "F";
    d.permissionIds = {"A", "B"};
    // Unset fields are dumped too: deviceId and deviceName as null, authToken as "", userData as
    // {} and isAdmin as false.
    const Json j = d.toJson();
    const QByteArray expected = R"({"tenantId":"demo","storeId":"WH-1","storeName":"North","deviceId":null,)"
                                R"("deviceName":null,"authToken":"","userId":"U","username":"u",)"
                                R"("passcode":"$argon2id$secret-hash","userData":{},"isAdmin":false,)"
                                R"("firstName":"F","permissionIds":["A","B"]})";
    // The byte-exact comparison fixes the key order as well as the values.
    QCOMPARE(json::dump(j), expected);
    Json noList = j;
    noList.erase("permissionIds");
    // A record without "permissionIds" must throw RecordReadError rather than read as an empty
    // list.
    QVERIFY_THROWS_EXCEPTION(RecordReadError, OfflineAuthData::fromJson(noList));
    Json badPasscode = j;
    badPasscode["passcode"] = Json::array({"$argon2id$secret-hash"});
    // QFAIL runs only if fromJson returns. In the catch, the error must name the "passcode" key
    // but carry no part of its value.
    try {
      OfflineAuthData::fromJson(badPasscode);
      QFAIL("an unreadable passcode was accepted");
    } catch (const RecordReadError &e) {
      QVERIFY(QString::fromUtf8(e.what()).contains("passcode"));
      QVERIFY(!QString::fromUtf8(e.what()).contains("secret-hash"));
    }
  }
};

// No widgets are used here, so the application is created without a GUI.
QTEST_GUILESS_MAIN(TestSignInReplies)
#include "test_sign_in_replies.moc"
