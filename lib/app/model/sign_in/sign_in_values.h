#pragma once
// The typed values of sign-in: the tenant, this device's connection, the signed-in user and the result of a
// sign-in. Plain structs without JSON: controllers hold them and screens read them. Their readers and writers
// are in sign_in_records.h (stored and routed documents) and utils/repository/sign_in_replies.h (replies).
#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

// The tenant as the back office describes it ("result" of tenant-info).
struct TenantInfo {
  QString id;
  QString name;
  QString email;
  QString appIconLogo;
  QString appFullQualifiedUrl;
  bool operator==(const TenantInfo &) const = default;
};

// What the back office says about this device (connect-device "data").
struct DeviceConnection {
  bool connected = false;               // "status" 1
  std::optional<QString> warehouseId;   // the device's warehouse, when the back office names one
  bool operator==(const DeviceConnection &) const = default;
};

// The answer to a manual registration: the back office's message ("Device added successfully." means added).
struct DeviceRegistration {
  QString message;
  bool operator==(const DeviceRegistration &) const = default;
};

// The user who signed in: the sign-in reply's user record, or the stored offline record.
struct SignedInUser {
  QString id;           // "id"
  QString username;     // "username"
  QString firstName;    // "first_name"
  QStringList permissionIds;
  bool isAdmin = false;
  // Shown on the profile page as sent: a text, or a number or flag in its JSON form; none when the record has
  // no such value (or one of another kind).
  std::optional<QString> fullName;  // "full_name"
  std::optional<QString> name;      // "name"
  std::optional<QString> email;     // "email"
  std::optional<QString> phone;     // "phone"
  std::optional<QString> birthDate; // "birth_date"
  std::optional<QString> roleName;  // "role_name"
  // The user record as the back office sent it (JSON text), kept unchanged for the offline record.
  QByteArray record;

  bool operator==(const SignedInUser &) const = default;
};

// A sign-in the back office accepted.
struct SignInResult {
  QString token;   // without "Bearer "
  QString message; // the reply's "message"
  SignedInUser user;
  bool operator==(const SignInResult &) const = default;
};

Q_DECLARE_METATYPE(TenantInfo) // the arguments of "/device_registration"
