// The readers of the customer and loyalty replies: each well-formed reply gives its typed value, each
// malformed one a typed failure that carries the status and the back office's message. The result maps are
// shaped as the transport hands them over ({"body", "headers", "statusCode", "error_description"}, or null for
// no reply at all).
#include <QtTest>
#include "support/json_text.h"
#include "core/json.h"

#include "app/model/customer/customer_records.h"
#include "support/log_capture.h"
#include "utils/repository/customer_replies.h"
#include "support/reply_table.h"

using namespace reply_table;

namespace {

// The first fixture carries loyaltyPoints 120, which the search row shows as its points text; the
// second fixture has none and shows "-".
const Json kOlivia = R"({"id": "CUST-1", "first_name": "Olivia", "last_name": "Stone", )"
                     R"("mobile_no": "4165550101", "loyaltyPoints": 120})"_json_text;
const Json kLiam = R"({"id": "CUST-2", "first_name": "Liam", "last_name": "Park"})"_json_text;

// Shows an empty optional as "-", so the compared strings tell an absent value apart from empty
// text.
QString opt(const std::optional<QString> &v) { return v.value_or(QStringLiteral("-")); }

// Describes a search page as "id=name/points" for each row, joined by commas, then "|total|", then
// the groups joined by "+"; a missing total shows "-".
QString describeSearch(const CustomerSearchPage &p) {
  QStringList rows;
  for (const FilterCustomerData &r : p.rows) rows << r.id + QLatin1Char('=') + r.name + QLatin1Char('/') + opt(r.loyaltyPointsText);
  return rows.join(',') + QLatin1Char('|') + (p.totalRecords ? QString::number(*p.totalRecords) : QStringLiteral("-")) +
         QLatin1Char('|') + p.customerGroups.join('+');
}

QString describePick(const CustomerPickPage &p) {
  QStringList rows;
  for (const GetCustomerData &c : p.customers) rows << c.id + QLatin1Char('=') + c.name;
  return rows.join(',') + QLatin1Char('|') + (p.totalRecords ? QString::number(*p.totalRecords) : QStringLiteral("-"));
}

// The loyalty figure comes from figure(), which gives "0" when the key was absent.
QString describeCustomer(const Data &d) {
  return QStringList{d.id, d.name, opt(d.mobile_no), opt(d.customer_group), d.figure("loyaltyPoints")}.join('|');
}

QString describeGroups(const QList<CustomerGroupRecord> &groups) {
  QStringList out;
  for (const CustomerGroupRecord &g : groups)
    out << g.id + QLatin1Char('=') + g.name + QLatin1Char('/') +
               (g.discountPercent ? QString::number(*g.discountPercent) : QStringLiteral("-"));
  return out.join(',');
}

// A discount amount that is not finite prints as "NaN", so an unreadable amount shows up in the
// compared text.
QString describeRewards(const RewardPage &p) {
  QStringList out;
  for (const RewardRecord &r : p.rewards)
    out << r.name + QLatin1Char('/') + r.discountType + QLatin1Char('/') + r.discountText + QLatin1Char('/') +
               QString::number(r.itemValue) + QLatin1Char('/') +
               (std::isfinite(r.discountAmount) ? QString::number(r.discountAmount) : QStringLiteral("NaN"));
  return out.join(',') + QLatin1Char('|') + QString::number(p.totalPages) + QLatin1Char('|') +
         QString::number(p.rewardsAvailable);
}

} // namespace

// Each replyValue unpacks its struct by structured binding, which must name every member. A member
// added or removed stops this from compiling, so the whole-reply checks cannot silently miss a
// field.
Json replyValue(const FilterCustomerData &r) {
  const auto &[id, name, email_id, mobile_no, first_name, last_name, customer_group, date_of_birth, gram_limit,
               loyaltyPointsText, record] = r;
  return replyFields({"id", "name", "email_id", "mobile_no", "first_name", "last_name", "customer_group",
                      "date_of_birth", "gram_limit", "loyaltyPointsText", "record"},
                     id, name, email_id, mobile_no, first_name, last_name, customer_group, date_of_birth, gram_limit,
                     loyaltyPointsText, record);
}
Json replyValue(const CustomerSearchPage &p) {
  const auto &[rows, totalRecords, customerGroups] = p;
  return replyFields({"rows", "totalRecords", "customerGroups"}, rows, totalRecords, customerGroups);
}
// The picker's customer: its record's own writer, and the one key it reads and never writes.
Json replyValue(const GetCustomerData &c) {
  Json out = c.toJson();
  // The balance key is added here because the record's own writer leaves it out.
  out["springBigPointsBalance"] = replyValue(c.springBigPointsBalance);
  return out;
}
Json replyValue(const CustomerPickPage &p) {
  const auto &[customers, totalRecords] = p;
  return replyFields({"customers", "totalRecords"}, customers, totalRecords);
}
Json replyValue(const Data &d) {
  const auto &[id, name, notes, owner, phone_no, mobile_no, image, government_id, government_id_number,
               favourite_store, first_name, last_name, customer_type, location, customer_group, email_id, creation,
               date_of_birth, loyaltyPoints, totalLoyaltyPointsEarned, totalLoyaltyPointsEarnedValue,
               totalLoyaltyPointsRedeemed, totalLoyaltyPointsRedeemedValue, birthDateText, record] = d;
  return replyFields({"id", "name", "notes", "owner", "phone_no", "mobile_no", "image", "government_id",
                      "government_id_number", "favourite_store", "first_name", "last_name", "customer_type",
                      "location", "customer_group", "email_id", "creation", "date_of_birth", "loyaltyPoints",
                      "totalLoyaltyPointsEarned", "totalLoyaltyPointsEarnedValue", "totalLoyaltyPointsRedeemed",
                      "totalLoyaltyPointsRedeemedValue", "birthDateText", "record"},
                     id, name, notes, owner, phone_no, mobile_no, image, government_id, government_id_number,
                     favourite_store, first_name, last_name, customer_type, location, customer_group, email_id,
                     creation, date_of_birth, loyaltyPoints, totalLoyaltyPointsEarned, totalLoyaltyPointsEarnedValue,
                     totalLoyaltyPointsRedeemed, totalLoyaltyPointsRedeemedValue, birthDateText, record);
}
Json replyValue(const OrderHistoryModel &o) {
  const auto &[name, date, items, total] = o;
  return replyFields({"name", "date", "items", "total"}, name, date, items, total);
}
Json replyValue(const CustomerGroupRecord &g) {
  const auto &[id, name, discountPercent] = g;
  return replyFields({"id", "name", "discountPercent"}, id, name, discountPercent);
}

class TestCustomerReplies : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The local back office's replies, recorded, each read whole by its reader.
  void recordedRepliesWhole_data() {
    // Each row pairs a recorded reply from the local back office with the type its reader must
    // produce from it.
    wholeColumns();
    wholeRow("customers", "CustomerSearchPage", [](const Json &r) { return whole(customer_replies::readSearchPage(r)); });
    wholeRow("customers", "CustomerPickPage", [](const Json &r) { return whole(customer_replies::readPickPage(r)); });
    wholeRow("customers-details", "Data", [](const Json &r) { return whole(customer_replies::readCustomer(r)); });
    wholeRow("customer-groups", "CustomerGroupRecord", [](const Json &r) { return whole(customer_replies::readGroups(r)); });
    // A customer's orders come from the invoice list; the repository hands its reader the list itself.
    wholeRow("invoices", "OrderHistoryModel",
             [](const Json &r) { return whole(customer_replies::readOrders(json::at(json::at(r, "body"), "result"))); });
  }
  void recordedRepliesWhole() { checkWhole(); }

  void searchPage_data() {
    columns();
    // Only the text entries of customerGroups are kept; the number 7 is dropped from the groups.
    okRow("rows, count and groups",
          replyOf(200, Json{{"result", Json::array({kOlivia, kLiam})},
                            {"total_records", 35},
                            {"customerGroups", Json::array({"Person", 7, "Other (with note)"})}}),
          "CUST-1=Olivia Stone/120,CUST-2=Liam Park/-|35|Person+Other (with note)");
    okRow("an empty page", replyOf(200, R"({"result": [], "total_records": 0})"_json_text), "|0|");
    // In a search page, a total_records that is not an integer becomes no total rather than a
    // failure; compare the picker page below.
    okRow("count not an integer is none", replyOf(200, Json{{"result", Json::array({kLiam})}, {"total_records", "35"}}),
          "CUST-2=Liam Park/-|-|");
    // A row the strict reader refuses, here for a numeric mobile_no, is dropped, and the rest of
    // the page is still read.
    okRow("a row that cannot be read is skipped",
          replyOf(200, Json{{"result", Json::array({R"({"id": "BAD", "mobile_no": 5551234})"_json_text, kLiam})}}),
          "CUST-2=Liam Park/-|-|");
    // A body with no result list fails as Unreadable. The failure carries the status and the
    // body's own message when the body has one.
    failRow("no list", replyOf(200, R"({"statusCode": 200, "message": "ok"})"_json_text), Kind::Unreadable, 200, "ok");
    failRow("list a map", replyOf(200, Json{{"result", kOlivia}}), Kind::Unreadable, 200, "<fallback>");
    failRow("body a text", replyOf(200, Json("ok")), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("Customer not found"));
  }
  void searchPage() {
    QFETCH(Json, reply);
    check(customer_replies::readSearchPage(reply), describeSearch);
  }

  void pickPage_data() {
    columns();
    okRow("customers and count", replyOf(200, Json{{"result", Json::array({kOlivia, kLiam})}, {"total_records", 2}}),
          "CUST-1=Olivia Stone,CUST-2=Liam Park|2");
    okRow("no count", replyOf(200, Json{{"result", Json::array({kLiam})}}), "CUST-2=Liam Park|-");
    // A customer the strict reader refuses, here for a real docstatus, is skipped, as in the
    // search page.
    okRow("a customer that cannot be read is skipped",
          replyOf(200, Json{{"result", Json::array({R"({"id": "BAD", "docstatus": 1.5})"_json_text, kLiam})}}),
          "CUST-2=Liam Park|-");
    // Unlike the search page, a text total_records fails the whole picker page.
    failRow("count a text", replyOf(200, R"({"result": [], "total_records": "2"})"_json_text), Kind::Unreadable,
            200, "<fallback>");
    failRow("no list", replyOf(200, R"({"total_records": 2})"_json_text), Kind::Unreadable, 200, "<fallback>");
    failRow("body a list", replyOf(200, Json::array({kLiam})), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("Customer not found"));
  }
  void pickPage() {
    QFETCH(Json, reply);
    check(customer_replies::readPickPage(reply), describePick);
  }

  void customer_data() {
    columns();
    okRow("the customer",
          replyOf(200, R"({"result": {"customer": {"id": "CUST-1", "first_name": "Olivia", "last_name": "Stone", "mobile_no": "4165550101", "customer_group": "Person", "loyaltyPoints": 40}}})"_json_text),
          "CUST-1|Olivia Stone|4165550101|Person|40");
    // With only an id, the name is the single space of an empty composition, the absent texts show
    // "-" and the points figure is "0".
    okRow("absent fields", replyOf(200, R"({"result": {"customer": {"id": "C-9"}}})"_json_text), "C-9| |-|-|0");
    failRow("no customer", replyOf(200, R"({"result": {}, "message": "ok"})"_json_text), Kind::Unreadable, 200,
            "ok");
    // A null customer fails the same way as a missing one.
    failRow("customer null", replyOf(200, R"({"result": {"customer": null}})"_json_text), Kind::Unreadable, 200,
            "<fallback>");
    // A numeric mobile_no makes the single customer unreadable; there is no page here to skip it
    // from.
    failRow("mobile number a number",
            replyOf(200, Json{{"result", Json{{"customer", Json{{"id", "C-9"}, {"mobile_no", 4165550101LL}}}}}}),
            Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("Customer not found"));
  }
  void customer() {
    QFETCH(Json, reply);
    check(customer_replies::readCustomer(reply), describeCustomer);
  }

  void groups_data() {
    columns();
    // A numeric group id is shown as text ("7"), a discountPercent given as text leaves the
    // percent empty, and an entry that is not an object is dropped.
    okRow("groups",
          replyOf(200, R"({"result_discount": [{"id": "G-1", "name": "Person", "discountPercent": 10}, {"id": 7, "name": "Veteran", "discountPercent": "5"}, "skip"]})"_json_text),
          "G-1=Person/10,7=Veteran/-");
    okRow("no groups", replyOf(200, R"({"result_discount": []})"_json_text), "");
    // Groups are read only from result_discount; a result list does not stand in for it.
    failRow("no list", replyOf(200, R"({"result": []})"_json_text), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("Customer not found"));
  }
  void groups() {
    QFETCH(Json, reply);
    check(customer_replies::readGroups(reply), describeGroups);
  }

  void loyaltyBalance_data() {
    columns();
    // Both 200 and 201 count as success. The balance keeps its form, so a real reads as 120.5 and
    // a text as 75, and null gives no balance.
    okRow("a whole balance", replyOf(200, R"({"result": {"springBigPointsBalance": 120}})"_json_text), "120");
    okRow("answered 201", replyOf(201, R"({"result": {"springBigPointsBalance": 120}})"_json_text), "120");
    okRow("a real balance", replyOf(200, R"({"result": {"springBigPointsBalance": 120.5}})"_json_text), "120.5");
    okRow("a text balance", replyOf(200, R"({"result": {"springBigPointsBalance": "75"}})"_json_text), "75");
    okRow("no balance", replyOf(200, R"({"result": {"springBigPointsBalance": null}})"_json_text), "-");
    failRow("no result", replyOf(200, R"({"message": "ok"})"_json_text), Kind::Unreadable, 200, "ok");
    // A result that is not an object fails, even though the number could serve as a balance.
    failRow("result a number", replyOf(200, R"({"result": 120})"_json_text), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("Customer not found"));
  }
  void loyaltyBalance() {
    QFETCH(Json, reply);
    check(customer_replies::readLoyaltyBalance(reply), [](const LoyaltyBalance &b) { return opt(b.points); });
  }

  void saved_data() {
    columns();
    // A success with an id in result gives that id.
    okRow("created with its id", replyOf(200, R"({"result": {"id": "CUST-9"}})"_json_text), "CUST-9");
    okRow("created, answered 201", replyOf(201, R"({"result": {"id": "CUST-9"}})"_json_text), "CUST-9");
    // A 202 is not taken as a save, and the body's message is carried on the failure.
    failRow("another success status", replyOf(202, R"({"message": "queued"})"_json_text), Kind::Unreadable, 202, "queued");
    // A save the back office confirmed is never reported as failed: the body is not needed.
    okRow("saved without a body", replyOf(200, Json()), "-");
    okRow("saved with another body", replyOf(200, Json("done")), "-");
    // A 500 fails as Refused, not Unreadable, and carries the back office's message, here the
    // duplicate refusal.
    failRow("refused as a duplicate", replyOf(500, R"({"message": "Duplicate"})"_json_text), Kind::Refused, 500, "Duplicate");
    commonFailures(QStringLiteral("Customer not found"));
  }
  void saved() {
    QFETCH(Json, reply);
    check(customer_replies::readSaved(reply), [](const CustomerSaved &s) { return opt(s.id); });
  }

  void rewardPage_data() {
    columns();
    // discountText keeps the amount as sent, spaces included, while discountAmount is the trimmed
    // number 5.5; item_value "100" reads as 100, and the entry that is not an object is dropped.
    // The two counts come from total_pages and total_results_with_discount_type.
    okRow("rewards and counts",
          replyOf(200, R"({"result": [{"id": "R-1", "name": "10% off", "discount_type": "%", "discount_amount": 10, "item_value": 250}, {"id": 2, "name": "$5 off", "discount_type": "$", "discount_amount": " 5.5 ", "item_value": "100"}, "not a reward"], )"
                       R"("total_pages": 3, "total_results_with_discount_type": 7})"_json_text),
          "10% off/%/10/250/10,$5 off/$/ 5.5 /100/5.5|3|7");
    // A numeric name becomes text and a missing type and text stay empty. A bool item_value reads
    // as 0, the missing amount is NaN and the missing counts are 0.
    okRow("odd figures read as text", replyOf(200, R"({"result": [{"name": 5, "item_value": true}]})"_json_text),
          "5///0/NaN|0|0");
    failRow("no list", replyOf(200, R"({"total_pages": 3})"_json_text), Kind::Unreadable, 200, "<fallback>");
    failRow("list a map", replyOf(200, R"({"result": {}, "message": "ok"})"_json_text), Kind::Unreadable, 200, "ok");
    commonFailures(QStringLiteral("Customer not found"));
  }
  void rewardPage() {
    QFETCH(Json, reply);
    check(customer_replies::readRewardPage(reply), describeRewards);
  }

  void orders_data() {
    columns();
    // creation is reformatted to "May 03, 2024 | 14:07:09" and grand_total to dollars with two
    // places. The non-object entry is dropped, and an invoice with only a numeric name shows "-"
    // for its name and date, 0 items and $0.00.
    okRow("invoices", R"([{"name": "SINV-1", "creation": "2024-05-03 14:07:09", "total_qty": 3, "grand_total": 45.5}, )"
                      R"("not an invoice", {"name": 7}])"_json_text,
          "SINV-1/May 03, 2024 | 14:07:09/3/$45.50,-/-/0/$0.00");
    okRow("no invoices", Json::array(), "");
    // The orders reader takes the list itself rather than a transport map, so there is no status
    // and -1 is expected; a null list fails as NoReply.
    failRow("no reply", Json(), Kind::NoReply, -1, "<fallback>");
    failRow("not a list", R"({"name": "SINV-1"})"_json_text, Kind::Unreadable, -1, "<fallback>");
  }
  void orders() {
    QFETCH(Json, reply);
    check(customer_replies::readOrders(reply), [](const QList<OrderHistoryModel> &rows) {
      QStringList out;
      for (const OrderHistoryModel &r : rows) out << QStringList{r.name, r.date, r.items, r.total}.join('/');
      return out.join(',');
    });
  }

  // The reward goes to the sale exactly as it came: keys, order and kinds.
  void rewardDocumentIsTheRecordAsSent() {
    // The text puts item_value before id and carries an unknown extra key, so comparing the two
    // dumps checks that key order, kinds and the extra key all come through.
    const QByteArray sent = R"({"item_value":250,"id":17,"name":"10% off","discount_amount":1.10,"extra":[1,"a"]})";
    const Json in = *json::parse(sent);
    const RewardRecord r = customer_records::readReward(in);
    QCOMPARE(json::dump(customer_records::rewardDocument(r)), json::dump(in));
    // A default reward writes null, not an empty object, and a text where an object belongs
    // throws.
    QVERIFY(customer_records::rewardDocument(RewardRecord()).is_null());
    QVERIFY_THROWS_EXCEPTION(RecordReadError, customer_records::readReward(Json("R-1")));
  }

  // An unreadable customer is logged by what is wrong, never by the customer's details.
  void unreadableRepliesLogNoPersonalData() {
    LogCapture log;
    const Json reply = replyOf(200, Json{{"result", Json{{"customer", Json{{"id", "C-1"}, {"first_name", "Quentin"},
                                                                           {"mobile_no", 4165559876LL}}}}}});
    QVERIFY(!customer_replies::readCustomer(reply));
    // The log names the refused key, mobile_no, while the customer's name and number stay out of
    // it.
    QVERIFY(log.text().contains("mobile_no"));
    for (const char *personal : {"Quentin", "4165559876"}) QVERIFY2(!log.text().contains(personal), personal);
  }
};

QTEST_GUILESS_MAIN(TestCustomerReplies)
#include "test_customer_replies.moc"
