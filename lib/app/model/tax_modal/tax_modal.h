#pragma once
// Tax definitions and tax assignment rules as the back office publishes them (stored for offline tax).
#include "app/model/kept_value.h"
#include "app/model/record_read_error.h"
#include "core/json_fwd.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One tax definition. The reader is strict: a key of the wrong JSON type makes the entry unreadable
// (RecordReadError).
struct TaxModal {
  QString id;
  QString name;
  QString display_name;
  bool isPercentType = false;
  qint64 value = 0;    // whole percent, or a fixed amount in currency units
  qint64 taxLevel = 0; // 1, 2 or 3; any other level is never applied
  std::optional<double> taxAmount;
  bool status = false;
  QDateTime createdAt;
  QDateTime updatedAt;
  QString valueDisplay;
  QString statusDisplay;

  static TaxModal fromJson(const Json &j);
  Json toJson() const;
  // Reads a list; throws when any element is unreadable.
  static QList<TaxModal> listFromJson(const Json &list);
};

// One assignment rule: which taxes apply to which item groups in which places.
struct TaxAssignmentModal {
  QString id;
  QString name;
  QStringList taxIds; // absent: none; an element that is not a text refuses the rule
  // Lists of ids as the back office sent them (any kind of element, kept as it came; absent: empty).
  KeptValue itemGroupIds = KeptValue::emptyList(); // empty: every item group
  KeptValue provinceIds = KeptValue::emptyList();  // empty: everywhere
  KeptValue cities = KeptValue::emptyList();       // kept, never consulted
  QDateTime createdAt;
  QDateTime updatedAt;

  static TaxAssignmentModal fromJson(const Json &j);
  Json toJson() const;
  static QList<TaxAssignmentModal> listFromJson(const Json &list);
};
