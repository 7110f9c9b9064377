#pragma once
// Supervisor authorisation of an open-price item: the rules behind the dialog (the dialog itself is a view of
// the UI layer). The cashier sets the price (MRP); a supervisor's user name and password are checked by the
// back office for the item. The dialog ends with {"isAuthenticated": bool, "enteredMRP": text or null}.
#include "core/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace open_product_auth {

// {"isAuthenticated": true, "enteredMRP": mrp} when authorised, else {"isAuthenticated": false, "enteredMRP": null}.
Json resultMap(bool authenticated, const QString &enteredMrp = QString());

// What the dialog's result says: authorised or not, and the price typed (none when the result holds no
// non-empty text under "enteredMRP").
struct Approval {
  bool isAuthenticated = false;
  std::optional<QString> enteredMrp;
};
// The dialog's result map read once: "isAuthenticated" as a flag (true/false, 1/0, "true"/"false"; anything
// else, or a result that is not a map, is not authorised).
Approval approvalOf(const Json &result);

// Form state of the dialog.
struct FormState {
  QString mrp, userName, password;
  bool mrpValid = true;
  bool credentialsFilled = false;
  // mrpValid only changes through validateMrp (the "Next" press); the credentials on every change.
  void validateForm() { credentialsFilled = !userName.isEmpty() && !password.isEmpty(); }
  bool validateMrp() { return mrpValid = !mrp.isEmpty(); }
};

// Sends {"productId", "username", "userPassword"}; true when the back office approved (status 200). Otherwise
// shows the back office's message (or "Product verification failed") titled "Error" and gives false; an
// unexpected failure shows "Something went wrong. Please try again.". The password is never logged.
QCoro::Task<bool> verifyOpenProduct(QObject *context, QString productId, QString userName, QString password);

} // namespace open_product_auth
