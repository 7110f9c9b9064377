// The readers of the catalogue's and the product look-ups' replies: a well-formed reply gives its typed value,
// a wrong shape, a refusal or no reply a typed failure carrying the status and the back office's message. The
// result maps are shaped as the transport hands them over ({"body", "headers", "statusCode",
// "error_description"}, or null for no reply at all).
#include <QtTest>
#include "support/json_text.h"
#include "core/json.h"

#include "app/model/back_office_reply.h"
#include "support/reply_table.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/catalogue_replies.h"

using namespace reply_table;

namespace {

Json item(const char *id, const char *name) {
  return Json{{"id", id}, {"item_code", std::string("CODE-") + id}, {"item_name", name}, {"standard_rate", 12.5}};
}

QString describePage(const FetchedCataloguePage &p) {
  QStringList ids;
  for (const Json &row : p.rows) ids << json::str(row, "id", QStringLiteral("-"));
  return (p.total ? QString::number(*p.total) : QStringLiteral("no total")) + QLatin1Char('|') + ids.join(',');
}

} // namespace

class TestCatalogueReplies : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void page_data() {
    columns();
    okRow("rows and a total", replyOf(200, Json{{"totalResults", 2}, {"result", Json::array({item("A", "Apple"), item("B", "Pear")})}}),
          "2|A,B");
    okRow("rows as sent, even unreadable ones", replyOf(200, Json{{"result", Json::array({R"({"id": 7})"_json_text, Json("x")})}}),
          "no total|7,-");
    okRow("an empty page ends the download", replyOf(200, R"({"totalResults": 0, "result": []})"_json_text), "0|");
    okRow("a total out of range is clamped", replyOf(200, R"({"totalResults": -5, "result": []})"_json_text), "0|");
    okRow("a total as text is none", replyOf(200, R"({"totalResults": "2", "result": []})"_json_text), "no total|");
    failRow("no list", replyOf(200, R"({"totalResults": 400, "message": "busy"})"_json_text), Kind::Unreadable, 200, "busy");
    failRow("list null", replyOf(200, R"({"result": null})"_json_text), Kind::Unreadable, 200, "<fallback>");
    failRow("body a text", replyOf(200, Json("ok")), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("No such item"));
    failRow("status not a number, a page in the body", R"({"statusCode": "200", "body": {"result": []}})"_json_text, Kind::NoReply,
            -1, "<fallback>");
  }
  void page() {
    QFETCH(Json, reply);
    check(catalogue_replies::readPage(reply), describePage);
  }

  void taxTable_data() {
    columns();
    const Json tax = R"({"id": "TAX-1", "name": "State", "display_name": "State tax", )"
                     R"("isPercentType": true, "value": 8, "taxLevel": 1, "taxAmount": null, )"
                     R"("status": true, "createdAt": "2024-01-01T00:00:00.000Z", )"
                     R"("updatedAt": "2024-01-02T00:00:00.000Z", "valueDisplay": "8%", )"
                     R"("statusDisplay": "Active"})"_json_text;
    okRow("the list", replyOf(200, Json{{"result", Json::array({tax})}}), "TAX-1");
    okRow("an empty list", replyOf(200, R"({"result": []})"_json_text), "");
    failRow("a record the table cannot read", replyOf(200, R"({"result": [{"id": 5}]})"_json_text),
            Kind::Unreadable, 200, "<fallback>");
    failRow("no list", replyOf(200, R"({"message": "none"})"_json_text), Kind::Unreadable, 200, "none");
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

  void itemByCode_data() {
    columns();
    okRow("the item", replyOf(200, Json{{"data", item("A", "Apple")}}), "A|Apple");
    failRow("no item", replyOf(200, R"({"message": "not found"})"_json_text), Kind::Unreadable, 200, "not found");
    failRow("item a list", replyOf(200, Json{{"data", Json::array({item("A", "Apple")})}}), Kind::Unreadable, 200,
            "<fallback>");
    failRow("a price of the wrong kind", replyOf(200, R"({"data": {"id": "A", "standard_rate": []}})"_json_text),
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
    const Json detail{{"data", R"({"product_code": "CODE-A", "product_name": "Apple", "stockEntries": []})"_json_text},
                      {"stockData", Json::array({R"({"warehouse": "Main", "qty": 3})"_json_text, Json("junk"),
                                                 R"({"warehouse": "Back", "qty": 0})"_json_text})}};
    okRow("the detail with its stock maps", replyOf(200, detail), "CODE-A|Main,Back");
    okRow("no stock rows", replyOf(200, Json{{"data", detail["data"]}}), "CODE-A|");
    failRow("detail of the wrong shape", replyOf(200, R"({"data": {"stockEntries": "none"}})"_json_text), Kind::Unreadable,
            200, "<fallback>");
    commonFailures(QStringLiteral("No such item"));
  }
  void itemDetail() {
    QFETCH(Json, reply);
    check(catalogue_replies::readItemDetail(reply), [](const ItemDetailLookup &l) -> QString {
      QStringList where;
      for (const ItemStockRow &row : l.stockRows) where << row.warehouse.value_or(QString());
      return (l.detail.data ? l.detail.data->productCodeText() : QStringLiteral("-")) + QLatin1Char('|') +
             where.join(',');
    });
  }

  void notesSaved_data() {
    columns();
    okRow("saved", replyOf(200, R"({"message": "Notes updated"})"_json_text), "saved");
    okRow("saved whatever the body", replyOf(200, Json()), "saved");
    commonFailures(QStringLiteral("No such item"));
  }
  void notesSaved() {
    QFETCH(Json, reply);
    check(catalogue_replies::readNotesSaved(reply), [](const Accepted &) -> QString { return QStringLiteral("saved"); });
  }

  // The sentence for a call that gave no status names a refused certificate, and nothing else.
  void noAnswerText() {
    BackOfficeFailure f;
    QCOMPARE(catalogue_replies::noAnswerText(f), QStringLiteral("The back office did not answer."));
    f.transportError = NetworkHttp::certificateRefusedText();
    QCOMPARE(catalogue_replies::noAnswerText(f), NetworkHttp::certificateRefusedText());
  }
};

QTEST_GUILESS_MAIN(TestCatalogueReplies)
#include "test_catalogue_replies.moc"
