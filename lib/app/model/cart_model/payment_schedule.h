#pragma once
// One payment row of a cart or invoice document.
#include "app/model/kept_value.h"
#include "app/model/record_read_error.h"

#include <QDateTime>
#include <QString>
#include <optional>

// Values the terminal only carries (or shows as text) are kept as they came.
struct PaymentSchedule {
  std::optional<QString> id;
  std::optional<QString> name;
  std::optional<QString> owner;
  std::optional<QDateTime> creation;
  std::optional<QDateTime> modified; // the time of the payment
  std::optional<QString> modified_by;
  std::optional<QString> parent;
  std::optional<QString> parentfield;
  std::optional<QString> parenttype;
  std::optional<qint64> idx;
  std::optional<qint64> docstatus;
  KeptValue payment_term;
  KeptValue description;
  std::optional<QDateTime> due_date;
  KeptValue mode_of_payment;
  std::optional<double> invoice_portion;
  KeptValue discount_type;
  KeptValue discount_date;
  std::optional<double> discount;
  std::optional<double> payment_amount;
  std::optional<double> outstanding;
  std::optional<double> paid_amount;
  std::optional<double> discounted_amount;
  std::optional<double> base_payment_amount;
  std::optional<QString> doctype;
  std::optional<QString> type;
  std::optional<QString> account;
  std::optional<double> amount;
  KeptValue mode_of_payment_id;
  KeptValue payment_transaction_amount;
  KeptValue payment_transaction_card_type;
  std::optional<QString> payment_transaction_card_suffix;
  std::optional<QString> payment_transaction_id;
  std::optional<QString> payment_transaction_id_hash;
  std::optional<QString> payment_transaction_success;
  std::optional<QString> payment_transaction_result;
  std::optional<QDateTime> payment_transaction_time;
  std::optional<QString> payment_transaction_type;
  // Display text of the payment time: the text of "modified" as read; not written.
  QString modifiedText;

  // Throws RecordReadError when a key breaks its rule or "modified" is missing.
  static PaymentSchedule fromJson(const Json &j);
  Json toJson() const;

  QString paymentTransactionId() const { return payment_transaction_id.value_or(QString()); }
  QString paymentTransactionResult() const { return payment_transaction_result.value_or(QString()); }
};
