#pragma once
// One page of the customer search as the customers table shows it (`FilterCustomerModel`), and the customer
// the details page and the edit form show (`GetCustomerByDetailModel` holding a `Data`). Both rows are read
// from the back office's customer with strict rules per key (a text key holding a number, say, rejects the
// row) and written back in one fixed key order. The values the screens use are typed fields; every other key
// is kept as it came and written back unchanged.
#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

using Json = nlohmann::ordered_json;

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

  bool isPlaceholder() const { return !m_json; }

  // Throws RecordReadError when a strict key holds another kind of value.
  static FilterCustomerData fromJson(const Json &j);
  // The 80 keys in writer order (idx 0, so_required null, name as composed).
  Json toJson() const;
  // One key of the written map (null when the row is a placeholder).
  Json value(const char *key) const;

private:
  std::shared_ptr<const Json> m_json;
};

struct FilterCustomerModel {
  // None in a model made without data.
  std::optional<QList<FilterCustomerData>> data;

  // "data" absent or null: an empty list. A row that cannot be read is skipped and logged with its id.
  static FilterCustomerModel fromJson(const Json &j);
  Json toJson() const;
};

struct Data {
  QString id;
  QString name; // first_name, one blank, last_name
  std::optional<QString> notes, owner, phone_no, mobile_no, image, government_id, government_id_number,
      favourite_store, first_name, last_name, customer_type, location, customer_group, email_id;
  std::optional<QDateTime> creation, date_of_birth;

  // A loyalty figure as the record holds it, as plain text ("0" when absent or null): loyaltyPoints,
  // totalLoyaltyPointsEarned, totalLoyaltyPointsEarnedValue, totalLoyaltyPointsRedeemed,
  // totalLoyaltyPointsRedeemedValue.
  QString figure(const char *key) const;
  // date_of_birth as "yyyy-MM-dd" (the text's own calendar date), empty when absent.
  QString dateOfBirthText() const;

  // Throws RecordReadError when a strict key holds another kind of value.
  static Data fromJson(const Json &j);
  // The 40 written keys in writer order (email_id and the loyalty figures are not written).
  Json toJson() const;
  Json value(const char *key) const;

private:
  std::shared_ptr<const Json> m_json;     // the written keys
  std::shared_ptr<const Json> m_readOnly; // read, not written
};

struct GetCustomerByDetailModel {
  std::optional<Data> data;

  // "data" absent or null: no record; otherwise it must be a map.
  static GetCustomerByDetailModel fromJson(const Json &j);
  Json toJson() const;
};
