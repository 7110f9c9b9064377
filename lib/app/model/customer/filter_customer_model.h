#pragma once
// One page of the customer search as the customers table shows it (`FilterCustomerModel`), and the customer
// the details page and the edit form show (`GetCustomerByDetailModel` holding a `Data`). Both rows are read
// from the back office's customer with strict rules per key (a text key holding a number, say, rejects the
// row) and written back in one fixed key order (customer_records.h). The values the screens use are typed
// fields; the written record is kept as compact JSON text. No JSON here.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct FilterCustomerData {
  QString id;   // empty: a placeholder row of a batch not loaded yet
  QString name; // first_name, one blank, last_name
  std::optional<QString> email_id;
  std::optional<QString> mobile_no;
  std::optional<QString> first_name;
  std::optional<QString> last_name;
  std::optional<QString> customer_group;
  std::optional<QDateTime> date_of_birth;
  qint64 gram_limit = 0;
  // The text form of loyaltyPoints (a number written out, a text as it is); none when absent or null.
  std::optional<QString> loyaltyPointsText;
  // The 80 written keys in writer order, as compact JSON text; empty for a placeholder row.
  QString record;

  bool isPlaceholder() const { return record.isEmpty(); }
};

struct FilterCustomerModel {
  // None in a model made without data.
  std::optional<QList<FilterCustomerData>> data;
};

struct Data {
  QString id;
  QString name; // first_name, one blank, last_name
  std::optional<QString> notes, owner, phone_no, mobile_no, image, government_id, government_id_number,
      favourite_store, first_name, last_name, customer_type, location, customer_group, email_id;
  std::optional<QDateTime> creation, date_of_birth;
  // The loyalty figures as plain text ("0" when absent or null), read and not written.
  QString loyaltyPoints, totalLoyaltyPointsEarned, totalLoyaltyPointsEarnedValue, totalLoyaltyPointsRedeemed,
      totalLoyaltyPointsRedeemedValue;
  // date_of_birth as written: "yyyy-MM-dd" (the text's own calendar date), empty when absent.
  QString birthDateText;
  // The 40 written keys in writer order, as compact JSON text.
  QString record;

  // A loyalty figure by its key: loyaltyPoints, totalLoyaltyPointsEarned, totalLoyaltyPointsEarnedValue,
  // totalLoyaltyPointsRedeemed, totalLoyaltyPointsRedeemedValue ("0" for any other key).
  QString figure(const char *key) const;
  QString dateOfBirthText() const { return birthDateText; }
};

struct GetCustomerByDetailModel {
  std::optional<Data> data;
};
