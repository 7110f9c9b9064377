/*
 * Keeps the payment mode list under one key of the "paymentModes" record box, converting it with
 * payment_mode_records. Saving logs and returns false when the put fails. Loading gives an empty
 * list when nothing is stored, and also when the read fails or the value is not an array. init
 * opens the store before handing out an instance, which holds no state.
 */
#include "utils/local_storage/payment_hive_storage.h"
#include "core/json.h"

#include "app/model/payment_model/payment_mode_records.h"
#include "utils/local_storage/record_store.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPaymentModes, "pos.store.payment_modes", QtInfoMsg)

namespace {
const QString kPaymentBox = QStringLiteral("paymentModes");
const QString kKey = QStringLiteral("paymentModes");
} // namespace

QCoro::Task<PaymentHiveStorage> PaymentHiveStorage::init() {
  initHive();
  co_return PaymentHiveStorage();
}

bool PaymentHiveStorage::savePaymentModes(const QList<PaymentMode> &modes) {
  qCInfo(lcPaymentModes) << "Entered payment mode save!";
  if (!RecordStore::box(kPaymentBox).put(kKey, payment_mode_records::writeList(modes))) {
    qCWarning(lcPaymentModes) << "Error saving payment modes: the list could not be written";
    return false;
  }
  qCInfo(lcPaymentModes) << "payment details saved successfully!";
  return true;
}

QList<PaymentMode> PaymentHiveStorage::getPaymentModes() const {
  qCInfo(lcPaymentModes) << "Entered get payment modes!";
  const RecordRead r = RecordStore::box(kPaymentBox).read(kKey);
  // Nothing stored yet is an expected case: an empty list with no warning.
  if (r.status == RecordRead::Status::Absent) return {};
  // A failed read and a stored value that is not a list both end here, leaving the value on disk
  // untouched.
  if (!r.ok() || !r.value.is_array()) {
    qCWarning(lcPaymentModes) << "Error in getting paymentModes: the stored value is not a list";
    return {};
  }
  return payment_mode_records::readList(r.value);
}
