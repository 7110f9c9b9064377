// The readers of the catalogue's and the product look-ups' replies: a well-formed reply gives its typed value,
// a wrong shape, a refusal or no reply a typed failure carrying the status and the back office's message. The
// result maps are shaped as the transport hands them over ({"body", "headers", "statusCode",
// "error_description"}, or null for no reply at all).
#include <QtTest>
#include "core/json.h"

#include "app/model/back_office_reply.h"
#include "support/reply_table.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/catalogue_replies.h"

using namespace reply_table;

namespace {

// Builds one catalogue item whose item code is "CODE-" followed by the id, at a fixed rate of
// 12.5; the item-by-code rows expect "A|Apple" from the id and the name given here.
Json item(const char *id, const char *name) {
  return Json{{"id", id}, {"item_code", std::string("CODE-") + id}, {"item_name", name}, {"standard_rate", 12.5}};
}

// Renders a page as "total|ids", for example "2|A,B"; an absent total prints "no total", and a row
// whose id cannot be read as text prints "-", which is why {"id": 7} and "x" give "7,-".
QString describePage(const FetchedCataloguePage &p) {
  QStringList ids;
  for (const Json &row : p.rows) ids << json::str(row, "id", QStringLiteral("-"));
  return (p.total ? QString::number(*p.total) : QStringLiteral("no total")) + QLatin1Char('|') + ids.join(',');
}

} // namespace

// Each overload unpacks its type with a structured binding, so the binding must list every member
// in declaration order; a member added to the type stops this from compiling until both the
// binding and the field-name list are extended in the same order.
Json replyValue(const FetchedCataloguePage &p) {
  const auto &[total, rows] = p;
  return replyFields({"total", "rows"}, total, rows);
}
// Twelve members are bound here and named in the same order for replyFields; a name list out of
// step with the binding would label values under the wrong keys.
Json replyValue(const TaxModal &t) {
  const auto &[id, name, display_name, isPercentType, value, taxLevel, taxAmount, status, createdAt, updatedAt,
               valueDisplay, statusDisplay] = t;
  return replyFields({"id", "name", "display_name", "isPercentType", "value", "taxLevel", "taxAmount", "status",
                      "createdAt", "updatedAt", "valueDisplay", "statusDisplay"},
                     id, name, display_name, isPercentType, value, taxLevel, taxAmount, status, createdAt, updatedAt,
                     valueDisplay, statusDisplay);
}
Json replyValue(const TaxAssignmentModal &r) {
  const auto &[id, name, taxIds, itemGroupIds, provinceIds, cities, createdAt, updatedAt] = r;
  return replyFields({"id", "name", "taxIds", "itemGroupIds", "provinceIds", "cities", "createdAt", "updatedAt"}, id,
                     name, taxIds, itemGroupIds, provinceIds, cities, createdAt, updatedAt);
}

class TestCatalogueReplies : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The local back office's replies, recorded, each read whole by its reader.
  void recordedRepliesWhole_data() {
    wholeColumns();
    // Each row pairs a recorded reply name with the type it must read into, and wraps the reader's
    // result with whole.
    wholeRow("items-mobile-app-page", "FetchedCataloguePage", [](const Json &r) { return whole(catalogue_replies::readPage(r)); });
    wholeRow("taxes", "TaxModal", [](const Json &r) { return whole(catalogue_replies::readTaxTable(r)); });
    wholeRow("tax-assignments", "TaxAssignmentModal",
             [](const Json &r) { return whole(catalogue_replies::readTaxAssignmentTable(r)); });
  }
  void recordedRepliesWhole() { checkWhole(); }

  // In these rows a total of -5 is clamped to 0 and a total sent as the text "2" counts as no
  // total, yet the page itself still reads.
  void page_data() {
    columns();
    okRow("rows and a total", replyOf(200, Json{{"totalResults", 2}, {"result", Json::array({item("A", "Apple"), item("B", "Pear")})}}),
          "2|A,B");
    okRow("rows as sent, even unreadable ones", replyOf(200, Json{{"result", Json::array({Json{{"id", 7}}, Json("x")})}}),
          "no total|7,-");
    okRow("an empty page ends the download", replyOf(200, Json{{"totalResults", 0}, {"result", Json::array()}}), "0|");
    okRow("a total out of range is clamped", replyOf(200, Json{{"totalResults", -5}, {"result", Json::array()}}), "0|");
    okRow("a total as text is none", replyOf(200, Json{{"totalResults", "2"}, {"result", Json::array()}}), "no total|");
    // The body's totalResults of 400 is not taken as the status: the failure carries 200 and the
    // body's own message "busy".
    failRow("no list", replyOf(200, Json{{"totalResults", 400}, {"message", "busy"}}), Kind::Unreadable, 200, "busy");
    // A null list fails the same way as a missing one, but with no message in the body the
    // reader's own message is expected.
    failRow("list null", replyOf(200, Json{{"result", nullptr}}), Kind::Unreadable, 200, "<fallback>");
    failRow("body a text", replyOf(200, Json("ok")), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("No such item"));
    // A status sent as text makes the whole reply count as no reply, with -1, even though the body
    // holds a well-formed page.
    failRow("status not a number, a page in the body", Json{{"statusCode", "200"}, {"body", Json{{"result", Json::array()}}}}, Kind::NoReply,
            -1, "<fallback>");
  }
  void page() {
    QFETCH(Json, reply);
    check(catalogue_replies::readPage(reply), describePage);
    // The download asks for the next page after exactly the pages read with rows.
    const Reply<FetchedCataloguePage> read = catalogue_replies::readPage(reply);
    // pageHoldsRows must agree with readPage: it is true only for a reply that reads and has at
    // least one row, so the empty page and every failure row expect false.
    QCOMPARE(catalogue_replies::pageHoldsRows(reply), read.ok() && !read.value().rows.empty());
  }

  void taxTable_data() {
    columns();
    const Json tax{{"id", "TAX-1"},           {"name", "State"},           {"display_name", "State tax"},
                   {"isPercentType", true},   {"value", 8},                {"taxLevel", 1},
                   {"taxAmount", nullptr},    {"status", true},            {"createdAt", "2024-01-01T00:00:00.000Z"},
                   {"updatedAt", "2024-01-02T00:00:00.000Z"}, {"valueDisplay", "8%"}, {"statusDisplay", "Active"}};
    okRow("the list", replyOf(200, Json{{"result", Json::array({tax})}}), "TAX-1");
    okRow("an empty list", replyOf(200, Json{{"result", Json::array()}}), "");
    // Unlike page rows, which are kept as sent, one unreadable tax record fails the whole table.
    failRow("a record the table cannot read", replyOf(200, Json{{"result", Json::array({Json{{"id", 5}}})}}),
            Kind::Unreadable, 200, "<fallback>");
    failRow("no list", replyOf(200, Json{{"message", "none"}}), Kind::Unreadable, 200, "none");
    commonFailures(QStringLiteral("No such item"));
  }
  void taxTable() {
    QFETCH(Json, reply);
    check(catalogue_replies::readTaxTable(reply), [](const QList<TaxModal> &taxes) -> QString {
      QStringList ids;
      for (const TaxModal &t : taxes) ids << t.id;
      return ids.join(',');
    });
  }

  void taxAssignmentTable_data() {
    columns();
    // The rule leaves out itemGroupIds, provinceIds and cities and still reads, while removing
    // createdAt or sending a numeric tax id makes it fail.
    const Json rule{{"id", "TA-1"}, {"name", "State"}, {"taxIds", Json::array({"TAX-1", "TAX-2"})},
                    {"createdAt", "2024-01-01T00:00:00.000Z"}, {"updatedAt", "2024-01-02T00:00:00.000Z"}};
    okRow("the list", replyOf(200, Json{{"result", Json::array({rule})}}), "TA-1=TAX-1+TAX-2");
    Json noDate = rule;
    noDate.erase("createdAt");
    failRow("a rule without its date", replyOf(200, Json{{"result", Json::array({noDate})}}), Kind::Unreadable, 200,
            "<fallback>");
    okRow("an empty list", replyOf(200, Json{{"result", Json::array()}}), "");
    Json badTax = rule;
    badTax["taxIds"] = Json::array({5});
    failRow("a tax id not a text", replyOf(200, Json{{"result", Json::array({badTax})}}), Kind::Unreadable, 200,
            "<fallback>");
    failRow("a rule not a map", replyOf(200, Json{{"result", Json::array({"TA-1"})}}), Kind::Unreadable, 200, "<fallback>");
    failRow("no list", replyOf(200, Json{{"message", "none"}}), Kind::Unreadable, 200, "none");
    commonFailures(QStringLiteral("No such item"));
  }
  void taxAssignmentTable() {
    QFETCH(Json, reply);
    check(catalogue_replies::readTaxAssignmentTable(reply), [](const QList<TaxAssignmentModal> &rules) -> QString {
      QStringList out;
      // Each rule prints as "id=tax+tax", so "TA-1=TAX-1+TAX-2" shows that the tax ids keep their
      // order.
      for (const TaxAssignmentModal &r : rules) out << r.id + QLatin1Char('=') + r.taxIds.join(QLatin1Char('+'));
      return out.join(',');
    });
  }

  void itemByCode_data() {
    columns();
    okRow("the item", replyOf(200, Json{{"data", item("A", "Apple")}}), "A|Apple");
    failRow("no item", replyOf(200, Json{{"message", "not found"}}), Kind::Unreadable, 200, "not found");
    failRow("item a list", replyOf(200, Json{{"data", Json::array({item("A", "Apple")})}}), Kind::Unreadable, 200,
            "<fallback>");
    // A rate sent as a list fails the item even though its id is readable.
    failRow("a price of the wrong kind", replyOf(200, Json{{"data", Json{{"id", "A"}, {"standard_rate", Json::array()}}}}),
            Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("No such item"));
  }
  void itemByCode() {
    QFETCH(Json, reply);
    check(catalogue_replies::readItemByCode(reply),
          [](const MainItemData &i) -> QString { return i.idText() + QLatin1Char('|') + i.itemNameText(); });
  }

  void itemDetail_data() {
    columns();
    // The stock list sits beside "data", not inside it; the "junk" entry is dropped, and the row
    // with qty 0 is kept, hence "Main,Back".
    const Json detail{{"data", Json{{"product_code", "CODE-A"}, {"product_name", "Apple"}, {"stockEntries", Json::array()}}},
                      {"stockData", Json::array({Json{{"warehouse", "Main"}, {"qty", 3}}, Json("junk"),
                                                 Json{{"warehouse", "Back"}, {"qty", 0}}})}};
    okRow("the detail with its stock maps", replyOf(200, detail), "CODE-A|Main,Back");
    okRow("no stock rows", replyOf(200, Json{{"data", detail["data"]}}), "CODE-A|");
    // stockEntries given as text rather than a list makes the detail fail.
    failRow("detail of the wrong shape", replyOf(200, Json{{"data", Json{{"stockEntries", "none"}}}}), Kind::Unreadable,
            200, "<fallback>");
    commonFailures(QStringLiteral("No such item"));
  }
  void itemDetail() {
    QFETCH(Json, reply);
    check(catalogue_replies::readItemDetail(reply), [](const ItemDetailLookup &l) -> QString {
      QStringList where;
      // A stock row without a warehouse prints as an empty name, so its position in the joined
      // list stays visible.
      for (const ItemStockRow &row : l.stockRows) where << row.warehouse.value_or(QString());
      // The detail's data part is optional; when it is absent, "-" replaces the product code.
      return (l.detail.data ? l.detail.data->productCodeText() : QStringLiteral("-")) + QLatin1Char('|') +
             where.join(',');
    });
  }

  void notesSaved_data() {
    columns();
    okRow("saved", replyOf(200, Json{{"message", "Notes updated"}}), "saved");
    // Any body, even null, counts as saved when the status is a success; only the shared failure
    // rows fail.
    okRow("saved whatever the body", replyOf(200, Json()), "saved");
    commonFailures(QStringLiteral("No such item"));
  }
  void notesSaved() {
    QFETCH(Json, reply);
    check(catalogue_replies::readNotesSaved(reply), [](const Accepted &) -> QString { return QStringLiteral("saved"); });
  }

  // The sentence for a call that gave no status names a refused certificate, and nothing else.
  void noAnswerText() {
    // A default failure without a transport error gives the generic sentence, and the
    // certificate-refused text comes back unchanged rather than being reworded.
    BackOfficeFailure f;
    QCOMPARE(catalogue_replies::noAnswerText(f), QStringLiteral("The back office did not answer."));
    f.transportError = NetworkHttp::certificateRefusedText();
    QCOMPARE(catalogue_replies::noAnswerText(f), NetworkHttp::certificateRefusedText());
  }
};

// The tests need no windows, so they run under a core application.
QTEST_GUILESS_MAIN(TestCatalogueReplies)
#include "test_catalogue_replies.moc"
