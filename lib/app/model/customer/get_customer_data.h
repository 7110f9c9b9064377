#pragma once
// The customer as the sale's customer picker lists it and as the sale holds it, the picker's page wrapper,
// and the value sets that some of its keys are read through. Keys the terminal only carries are KeptValues:
// written back as they came, whatever their kind.
#include "app/model/kept_value.h"
#include "app/model/record_read_error.h"
#include "core/json_fwd.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// A fixed map from text to value, with its reverse.
template <class T> class EnumValues {
public:
  explicit EnumValues(QMap<QString, T> map) : m_map(std::move(map)) {}
  const QMap<QString, T> &map() const { return m_map; }
  QMap<T, QString> reverse() const {
    QMap<T, QString> r;
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) r.insert(it.value(), it.key());
    return r;
  }
  // The value whose text equals `text` exactly; none for none or another text.
  std::optional<T> read(const std::optional<QString> &text) const {
    if (!text) return std::nullopt;
    auto it = m_map.find(*text);
    if (it == m_map.end()) return std::nullopt;
    return it.value();
  }
  // The text of `v`; none for none.
  std::optional<QString> write(const std::optional<T> &v) const {
    if (!v) return std::nullopt;
    return reverse().value(*v);
  }

private:
  QMap<QString, T> m_map;
};

enum class GstCategory { UNREGISTERED };
enum class FirstName { SAMPLE_CAPITALISED, SAMPLE_LOWER, SAMPLE_UPPER };
enum class AllowMarketing { NO, YES };
enum class Language { EN_US };
enum class Territory { ALL_TERRITORIES, ONTARIO };
enum class CustomerGroup { OTHER_WITH_NOTE, PERSON };
enum class CustomerType { COMPANY, INDIVIDUAL };
enum class NamingSeries { CUST_YYYY };
enum class ModifiedBy { ADMINISTRATOR };

struct GetCustomerData {
  QString id;
  QString name; // first_name, one space, last_name
  std::optional<QDateTime> creation;
  std::optional<QDateTime> modified;
  std::optional<ModifiedBy> modified_by;
  std::optional<ModifiedBy> owner;
  std::optional<qint64> docstatus;
  KeptValue parent, parentfield, parenttype;
  std::optional<NamingSeries> naming_series;
  KeptValue salutation;
  std::optional<QString> customer_name;
  KeptValue gender;
  std::optional<CustomerType> customer_type;
  KeptValue pan, tax_withholding_category, default_bank_account, lead_name, opportunity_name, image, account_manager;
  std::optional<CustomerGroup> customer_group;
  std::optional<Territory> territory;
  KeptValue tax_id, tax_category;
  std::optional<qint64> so_required, dn_required, disabled, is_internal_customer;
  KeptValue represents_company, default_currency, default_price_list, website;
  std::optional<QString> customer_primary_contact, mobile_no, email_id;
  KeptValue customer_primary_address, primary_address, payment_terms, customer_details, market_segment, industry;
  std::optional<Language> language;
  std::optional<qint64> is_frozen;
  KeptValue loyalty_program, loyalty_program_tier, default_sales_partner;
  std::optional<double> default_commission_rate;
  KeptValue customer_pos_id, _user_tags, _comments, _assign, _liked_by;
  std::optional<QDateTime> date_of_birth;
  std::optional<AllowMarketing> allow_marketing, medical_patient;
  std::optional<QString> drivers_license_number;
  std::optional<QDateTime> drivers_license_expiry_date;
  std::optional<QString> caregiver;
  std::optional<double> gram_limit;
  std::optional<QString> plant_count;
  std::optional<AllowMarketing> temporary_medical_license;
  std::optional<QString> disable, first_name, last_name;
  KeptValue api_data, notes;
  std::optional<GstCategory> gst_category;
  KeptValue export_type, email_address, government_id, government_id_number, phone_no, type_of_customer, location,
      favourite_store, notes_1, loyaltyPoints, loyaltyPointsValue;
  KeptValue springBigPointsBalance; // read, never written

  // The loyalty points' value as a number: a number as it came, a number text parsed; anything else (and a
  // text that is no number, or a value that is not finite) is 0.
  double loyaltyPointsAmount() const;

  // Throws RecordReadError when a typed key holds another JSON type.
  static GetCustomerData fromJson(const Json &j);
  Json toJson() const;

  static const EnumValues<GstCategory> &gstCategoryValues();
  static const EnumValues<FirstName> &firstNameValues();
  static const EnumValues<AllowMarketing> &allowMarketingValues();
  static const EnumValues<Language> &languageValues();
  static const EnumValues<Territory> &territoryValues();
  static const EnumValues<CustomerGroup> &customerGroupValues();
  static const EnumValues<CustomerType> &customerTypeValues();
  static const EnumValues<NamingSeries> &namingSeriesValues();
  static const EnumValues<ModifiedBy> &modifiedByValues();
};

// A page of customers: {"total_records", "customers"}.
struct Message {
  std::optional<qint64> total_records;
  QList<GetCustomerData> customers;
  // "total_records" an integer or none, "customers" a list (none: empty) or RecordReadError; a customer row
  // that cannot be read is left out and logged.
  static Message fromJson(const Json &j);
  Json toJson() const;
};

struct GetAllCustomerModel {
  std::optional<Message> message;
  // {"message": the page}: absent or null is none, another kind than a map is refused (RecordReadError).
  static GetAllCustomerModel fromJson(const Json &j);
  Json toJson() const;
};
