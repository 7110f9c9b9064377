#pragma once
// The typed values of the customer and loyalty calls: the customer groups, the loyalty balance, a saved
// customer, the loyalty rewards, and what the customer search and save requests carry. Plain structs without
// JSON: controllers hold them and screens read them. Their readers and writers are in customer_records.h (the
// documents) and utils/repository/customer_replies.h (the replies).
#include <QList>
#include <QString>
#include <cmath>
#include <optional>

// One customer group of the group list ("result_discount").
struct CustomerGroupRecord {
  QString id;
  QString name;
  std::optional<double> discountPercent;
  bool operator==(const CustomerGroupRecord &) const = default;
};

// A preset of the discount dialog: a customer group and its discount percentage.
struct DiscountPreset {
  QString id;
  QString name;
  double percent = 0.0;
};

// The customer's balance at the outside loyalty service; none when the service holds no balance for them.
struct LoyaltyBalance {
  std::optional<QString> points; // the balance as text (a number written out, a text as it is)
  bool operator==(const LoyaltyBalance &) const = default;
};

// A customer the back office saved (created or updated).
struct CustomerSaved {
  std::optional<QString> id; // the id the reply names, when it names one
  bool operator==(const CustomerSaved &) const = default;
};

// One loyalty reward as the back office relays it. The record itself goes to the sale when it is applied.
struct RewardRecord {
  QString name;          // "name" (another JSON type: its JSON text)
  QString discountType;  // "%": a percentage; anything else: an amount
  QString discountText;  // "discount_amount" as sent ("" when absent)
  QString itemValueText; // "item_value" as the record holds it
  double itemValue = 0;  // points needed (0 when not a number)
  double discountAmount = std::nan(""); // "discount_amount" as a number (NaN when it is not one)
  QString record;        // the reward as received, as compact JSON text

  bool operator==(const RewardRecord &o) const { return record == o.record; }
};

// One page of the reward catalogue.
struct RewardPage {
  QList<RewardRecord> rewards;
  int totalPages = 0;       // "total_pages" (0 when absent)
  int rewardsAvailable = 0; // "total_results_with_discount_type" (0 when absent)
};

// One request of the customer search: the text, the kind of search (none: the key is not sent), the first row
// and how many rows.
struct CustomerSearchQuery {
  QString text;
  std::optional<QString> searchType;
  int start = 0;
  int limit = 10;
};

// The fields of a customer as the create and update requests carry them.
struct CustomerForm {
  QString firstName, lastName, mobile, email, notes, dateOfBirth, governmentId, governmentIdNumber, location;
  std::optional<QString> customerGroup;  // none or "None": sent as "None"
  std::optional<QString> favouriteStore; // none: sent as null
  bool removeImage = false;
  QString base64Image;
};

// The consents a new customer is created with.
struct CustomerConsents {
  bool optedEmailClicked = false;
  bool optedSmsClicked = false;
  bool allowedEmail = false;
  bool allowedSms = false;
};

// One of the customer's orders as the details page's order table shows it.
struct OrderHistoryModel {
  QString name;  // "-" when the invoice has no name text
  QString date;  // "MMM dd, yyyy | HH:mm:ss", "-" when creation cannot be read
  QString items; // total_qty as text, "0" when absent
  QString total; // "$" and grand_total with two decimals ("$0.00" when absent, "-" when unreadable)
  bool operator==(const OrderHistoryModel &) const = default;
};
