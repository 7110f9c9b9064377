#include "utils/local_storage/refund_reference_store.h"

#include "core/json.h"
#include "utils/local_storage/record_store.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRefundReferences, "pos.refund.references", QtInfoMsg)

namespace {

RecordBox refundReferenceBox() { return RecordStore::box(QStringLiteral("refundReferences")); }

} // namespace

namespace RefundReferenceStore {

std::optional<QString> pending(const QString &invoiceName) {
  if (invoiceName.isEmpty()) return std::nullopt;
  try {
    const Json v = refundReferenceBox().get(invoiceName);
    const QString reference = json::str(v, "client_reference");
    if (reference.isEmpty()) return std::nullopt;
    return reference;
  } catch (const std::exception &e) {
    qCWarning(lcRefundReferences).noquote() << "the refund references cannot be read: " + QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

bool keep(const QString &invoiceName, const QString &reference) {
  if (invoiceName.isEmpty() || reference.isEmpty()) return false;
  try {
    return refundReferenceBox().update(invoiceName, [&](const Json &current) -> std::optional<Json> {
      if (!json::str(current, "client_reference").isEmpty()) return std::nullopt;
      Json v = Json::object();
      v["client_reference"] = reference.toStdString();
      return v;
    });
  } catch (const std::exception &e) {
    qCWarning(lcRefundReferences).noquote() << "the refund reference cannot be kept: " + QString::fromUtf8(e.what());
    return false;
  }
}

void settle(const QString &invoiceName, const QString &reference) {
  try {
    RecordBox box = refundReferenceBox();
    if (json::str(box.get(invoiceName), "client_reference") == reference) box.remove(invoiceName);
  } catch (const std::exception &e) {
    qCWarning(lcRefundReferences).noquote() << "the refund reference cannot be removed: " + QString::fromUtf8(e.what());
  }
}

} // namespace RefundReferenceStore
