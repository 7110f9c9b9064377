#pragma once
// Small stateless helpers every screen and the transport lean on: notices, money rounding and number
// coercion, back-office image addresses and the store's date texts. Callers may make an instance at each
// use (`CommonMethod().round2(x)`) or call the static functions directly.
#include "core/json_fwd.h"
#include <QMap>
#include <QObject>
#include <QString>

class CommonMethod {
public:
  // Shows a notice through the application's notifier; only the exact kind "success" is green.
  // `context` is the screen asking (may be nullptr); notices are always shown in the main window.
  static void showToastUsingDefaultSystem(QObject *context, const QString &message, const QString &title,
                                          const QString &kind);
  static void showToast(QObject *context, const QString &message, const QString &title,
                        const QString &type = QStringLiteral("success"));

  // Money rounding and number coercion: the one implementation in core/money.h.
  static double round2(const Json &value);
  static double round2(double value);
  static QString round2DisplayFixed(const Json &value);
  static QString round2DisplayFixed(double value);
  // A number as it is, a numeric text parsed (money::NotANumber for other text), anything else NaN.
  static double convertToDouble(const Json &value);

  // Date texts of the store's time zone (America/New_York) for now and for now + 24 hours of elapsed time:
  // "full_date", "date", "iso_date", "time", "next_date", "next_full_date".
  static QMap<QString, QString> currentDateFormats();
  // The same for a given instant (tests, and callers that already hold the time).
  static QMap<QString, QString> dateFormatsAt(const QDateTime &instant);
};
