// The product details fetch against the local back office (shown detail, stock rows, Add to Cart item), a
// reply overtaken by a newer fetch, a failed fetch clearing the panel, the notes save, and the item detail
// record with the texts the specifications show.
#include <QtTest>
#include "core/json.h"

#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/product_details_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/items_model/item_detail_data.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/back_office_services.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "utils/app_paths.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_http/network_http.h"
#include "support/back_office_reads.h"

#include <QCoroTask>

namespace {
// The next request's answer is held at the back office until the case releases it.
RouteOverride held() {
  // With times at 1 the hold covers a single request on the route, so a later request in the same
  // case is answered at once; replyOfAnOlderFetchIsDropped relies on this to finish its second
  // fetch while the first is still held.
  RouteOverride o;
  o.hold = true;
  o.times = 1;
  return o;
}
// Builds a one-time error reply whose HTTP status and body statusCode are both the given status,
// with "down" as the message; the notes cases pass 500.
RouteOverride failing(int status) {
  RouteOverride o;
  o.status = status;
  o.json = Json{{"statusCode", status}, {"message", "down"}};
  o.times = 1;
  return o;
}
} // namespace

class TestDetails : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  // Only the key-value and record stores are set up in the temporary directory, combined as flags.
  TempStores m_stores{TempStores::KeyValue | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  // Rows read from the back office in initTestCase; cases pick items by index, and codeOf(9) is
  // the highest index used.
  Json m_catalogue;
  // Both controller pointers are looked up again in init, after restartTerminalControllers has put
  // new controllers in place.
  SalesController *m_sale = nullptr;
  ProductDetailsController *m_details = nullptr;

  // Reads item_code of catalogue row n; the size_t cast selects Json array indexing.
  QString codeOf(int n) const { return json::str(m_catalogue[size_t(n)], "item_code"); }
  // Returns an empty string when no detail data is held, so a cleared or failed panel compares as
  // empty instead of dereferencing a null record.
  QString shownCode() const {
    const auto &d = m_details->itemDetail.value().data;
    return d ? d->productCodeText() : QString();
  }

private Q_SLOTS:
  void initTestCase() {
    LocalBackOffice::Options options;
    options.catalogueSize = 30;
    // startBackOfficeServices returns an empty string on success and otherwise the reason, which
    // QVERIFY2 prints.
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts, options);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    m_catalogue = back_office_reads::catalogueRows(0);
    // At least ten rows are needed because the cases use indices 1 through 9.
    QVERIFY(m_catalogue.size() >= 10);
  }
  void init() {
    // Overrides and the journal are cleared so a held or failing route, or calls made by an
    // earlier case, cannot reach this one; the fetch case expects exactly one journal entry.
    m_office.clearOverrides();
    m_office.clearJournal();
    m_toasts.toasts.clear();
    // Each test starts with its own sale and details controllers.
    restartTerminalControllers();
    m_sale = Get::find<SalesController>();
    m_details = Get::find<ProductDetailsController>();
  }
  void cleanupTestCase() {
    m_office.stop();
  }

  void fetchShowsTheItemFromTheBackOffice() {
    // Set to 2 first, so finding 1 afterwards proves the fetch itself changed the tab.
    m_details->detailTabIndex = 2;
    const Json &item = m_catalogue[3];
    // waitFor runs the task to the end and yields its result: true for a fetch that was shown.
    QVERIFY(QCoro::waitFor(m_details->fetchProductDetails(codeOf(3))));
    QCOMPARE(shownCode(), codeOf(3));
    QCOMPARE(m_details->detailItemCode.value(), codeOf(3));
    const auto &data = *m_details->itemDetail.value().data;
    QCOMPARE(data.productName.value_or(QString()), json::str(item, "item_name"));
    QCOMPARE(data.brand.value_or(QString()), json::str(item, "brand"));
    // The Availability tab is selected after every successful fetch.
    QCOMPARE(m_details->detailTabIndex.value(), 1);
    // One stock row per warehouse, each with the five columns.
    const QList<ItemStockRow> rows = m_details->detailStockRows.value();
    // Checked before rows[0] is read below.
    QVERIFY(!rows.isEmpty());
    // Loops over the five optional columns of the first row, each of which must hold a value.
    for (const std::optional<QString> &v : {rows[0].warehouse, rows[0].stock, rows[0].onOrder, rows[0].transferIn,
                                             rows[0].transferOut})
      QVERIFY(v.has_value());
    // The Add to Cart item names the shown item and its price.
    QVERIFY(m_details->addToCartItem.value().has_value());
    const MainItemData &add = *m_details->addToCartItem.value();
    QCOMPARE(add.itemCodeText(), codeOf(3));
    QCOMPARE(add.itemNameText(), json::str(item, "item_name"));
    QCOMPARE(add.priceOrZero(), item["price_list_rate"].get<double>());
    // The item was looked up by code, so the cart item carries no UPC.
    QVERIFY(add.upcText().isEmpty());
    QCOMPARE(m_details->loadState.value(), ProductDetailsController::LoadState::Loaded);
    // The look-up was by item code, with an empty UPC.
    const Json calls = m_office.journal("CATALOGS");
    QCOMPARE(calls.size(), size_t(1));
    // The UPC parameter is sent even though it is empty.
    QVERIFY(json::str(calls[0], "query").contains(QStringLiteral("upc=")));
  }

  void replyOfAnOlderFetchIsDropped() {
    // The hold is set before the first fetch starts, so that fetch's reply waits at the back
    // office.
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", held());
    auto first = m_details->fetchProductDetails(codeOf(1));
    // Spins the event loop for up to 10 seconds until the first request has reached the back
    // office and is held.
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    QVERIFY(QCoro::waitFor(m_details->fetchProductDetails(codeOf(2))));
    QCOMPARE(shownCode(), codeOf(2));
    // The first item's reply, held until now, arrives afterwards and changes nothing.
    QCOMPARE(m_office.releaseHeld(), 1);
    // The first task is awaited only now and is moved into waitFor; it reports false because a
    // newer fetch replaced it.
    QVERIFY(!QCoro::waitFor(std::move(first)));
    QCOMPARE(shownCode(), codeOf(2));
    QCOMPARE(m_details->detailItemCode.value(), codeOf(2));
    QCOMPARE(m_details->addToCartItem.value()->itemCodeText(), codeOf(2));
  }

  void closingDropsAReplyOnItsWay() {
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", held());
    auto fetch = m_details->fetchProductDetails(codeOf(4));
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    // clear() runs while the reply is still held, so the reply arrives after the panel was closed.
    m_details->clear();
    // The reply comes after the close and is not shown.
    QCOMPARE(m_office.releaseHeld(), 1);
    QVERIFY(!QCoro::waitFor(std::move(fetch)));
    QVERIFY(!m_details->itemDetail.value().hasData());
    QVERIFY(!m_details->addToCartItem.value());
  }

  void failedFetchClearsThePreviousItem_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("drop");
    QTest::newRow("500") << 500 << false;
    QTest::newRow("404 not found") << 404 << false;
    // Status 0 is not used for this row; drop makes the back office drop the connection instead of
    // answering.
    QTest::newRow("connection dropped") << 0 << true;
  }
  void failedFetchClearsThePreviousItem() {
    QFETCH(int, status);
    QFETCH(bool, drop);
    // A first successful fetch gives the case a previous item that the failure must remove.
    QVERIFY(QCoro::waitFor(m_details->fetchProductDetails(codeOf(5))));
    QCOMPARE(shownCode(), codeOf(5));
    if (drop) {
      RouteOverride o;
      o.drop = true;
      // Unlike failing(), this override applies to up to five requests.
      o.times = 5;
      m_office.setOverride("CATALOGS", "GET", "items/mobile-app", o);
    } else {
      m_office.setOverride("CATALOGS", "GET", "items/mobile-app", failing(status));
    }
    QVERIFY(!QCoro::waitFor(m_details->fetchProductDetails(codeOf(6))));
    // Neither the previous item nor its stock nor its Add to Cart item stays behind.
    QVERIFY(!m_details->itemDetail.value().hasData());
    QVERIFY(m_details->detailStockRows.value().isEmpty());
    QVERIFY(!m_details->addToCartItem.value());
    QCOMPARE(m_details->loadState.value(), ProductDetailsController::LoadState::Failed);
    // The requested code is kept even though the fetch failed.
    QCOMPARE(m_details->detailItemCode.value(), codeOf(6));
  }

  void unreadableReplyShowsNothing() {
    RouteOverride o;
    // The status is 200 and product_code is present, but stockEntries is a string rather than an
    // array, so the failure comes from reading the record.
    o.json = Json{{"statusCode", 200}, {"data", Json{{"product_code", "X"}, {"stockEntries", "none"}}}};
    o.times = 1;
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", o);
    QVERIFY(!QCoro::waitFor(m_details->fetchProductDetails(codeOf(7))));
    QVERIFY(!m_details->itemDetail.value().hasData());
    QVERIFY(!m_details->addToCartItem.value());
  }

  void notesSaved_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QStringLiteral("Keep behind the counter");
    // The empty and blank rows show the text is sent and kept exactly as given, with no trimming.
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
  }
  void notesSaved() {
    QFETCH(QString, text);
    QVERIFY(QCoro::waitFor(m_details->fetchProductDetails(codeOf(8))));
    // Cleared after the fetch so only the save's request is counted below.
    m_office.clearJournal();
    QVERIFY(QCoro::waitFor(m_details->saveNotes(text)));
    const Json calls = m_office.journal("CATALOGS");
    QCOMPARE(calls.size(), size_t(1));
    QCOMPARE(json::str(calls[0], "method"), QStringLiteral("POST"));
    QCOMPARE(json::str(calls[0], "path"), QStringLiteral("/api/items/") + codeOf(8) + QStringLiteral("/notes"));
    QCOMPARE(calls[0]["json"], (Json{{"notes", text.toStdString()}}));
    QCOMPARE(m_details->itemDetail.value().data->notesText(), text);
    QVERIFY(m_toasts.has(QStringLiteral("Product notes updated!"), QStringLiteral("Success!"), QStringLiteral("success")));
    QVERIFY(!m_details->notesBusy.value());
    // The back office keeps it: a new fetch brings the saved text.
    QVERIFY(QCoro::waitFor(m_details->fetchProductDetails(codeOf(8))));
    QCOMPARE(m_details->itemDetail.value().data->notesText(), text);
  }

  void notesNotSavedKeepTheNotes() {
    QVERIFY(QCoro::waitFor(m_details->fetchProductDetails(codeOf(9))));
    const QString before = m_details->itemDetail.value().data->notesText();
    // The wildcard route matches the notes path of any item code.
    m_office.setOverride("CATALOGS", "POST", "items/*/notes", failing(500));
    QVERIFY(!QCoro::waitFor(m_details->saveNotes(QStringLiteral("lost"))));
    QCOMPARE(m_details->itemDetail.value().data->notesText(), before);
    QVERIFY(m_toasts.has(QStringLiteral("Could not update product notes!"), QStringLiteral("Failed!"), QStringLiteral("error")));
    // The busy flag is lowered on failure as well as on success.
    QVERIFY(!m_details->notesBusy.value());
  }

  void notesSavedForAnItemNoLongerShownStayOut() {
    QVERIFY(QCoro::waitFor(m_details->fetchProductDetails(codeOf(1))));
    // Item one is shown first, then its notes save is held while item two is fetched.
    m_office.setOverride("CATALOGS", "POST", "items/*/notes", held());
    auto save = m_details->saveNotes(QStringLiteral("for item one"));
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    QVERIFY(QCoro::waitFor(m_details->fetchProductDetails(codeOf(2))));
    // The save is answered once the second item is shown.
    QCOMPARE(m_office.releaseHeld(), 1);
    // The save still reports success, but item two's notes must not take item one's text.
    QVERIFY(QCoro::waitFor(std::move(save)));
    QVERIFY(m_details->itemDetail.value().data->notesText() != QStringLiteral("for item one"));
  }

  // ------------------------------------------------------------------ the record and its texts

  void recordRefusesWhatCannotBeRead_data() {
    QTest::addColumn<Json>("reply");
    QTest::addColumn<QString>("key");
    // A minimal record that reads; each row below breaks it in one way.
    const Json ok = Json{{"product_code", "A"}, {"stockEntries", Json::array()}};
    // Copies the readable record, replaces one key and wraps it under data, so only that key can
    // cause the refusal.
    auto with = [&](const char *k, Json v) {
      Json d = ok;
      d[k] = v;
      return Json{{"data", d}};
    };
    Json noEntries = ok;
    noEntries.erase("stockEntries");
    QTest::newRow("no stockEntries") << Json{{"data", noEntries}} << "stockEntries";
    QTest::newRow("data not a map") << Json{{"data", "x"}} << "data";
    QTest::newRow("end_of_life not a date") << with("end_of_life", "soon") << "end_of_life";
    QTest::newRow("net_weight not a number") << with("net_weight", "heavy") << "net_weight";
    QTest::newRow("equivalent_to not a number") << with("equivalent_to", "1g") << "equivalent_to";
  }
  void recordRefusesWhatCannotBeRead() {
    QFETCH(Json, reply);
    QFETCH(QString, key);
    try {
      // fromJson must throw ReadError; returning normally fails the case, and the message must
      // name the bad key.
      ItemDetailData::fromJson(reply);
      QFAIL("read");
    } catch (const ItemDetailData::ReadError &e) {
      QVERIFY2(QString::fromUtf8(e.what()).contains(key), e.what());
    }
  }

  void recordWrittenForTheLog() {
    const Json reply = Json{{"message", "ok"},
                            {"data", Json{{"product_code", "A-1"}, {"product_qty", 3}, {"notes", "n"},
                                          {"end_of_life", "2025-03-07"}, {"net_weight", "3.5"},
                                          {"stockEntries", Json::array()}}},
                            {"success", true}};
    // Read and written back: 26 keys in data, product_qty written as product_stock, the text "3.5"
    // as a number, and notes, stockEntries and catalog_sku left out.
    const Json written = ItemDetailData::fromJson(reply).toJson();
    const Json &d = written["data"];
    QCOMPARE(d.size(), size_t(26));
    QCOMPARE(d["end_of_life"], Json("2025-03-07"));
    QCOMPARE(d["product_stock"], Json(3));
    QCOMPARE(d["net_weight"], Json(3.5));
    QVERIFY(!d.contains("notes") && !d.contains("stockEntries") && !d.contains("catalog_sku"));
    Json noDate = reply;
    noDate["data"].erase("end_of_life");
    // An absent end_of_life is written as null, not left out.
    QCOMPARE(ItemDetailData::fromJson(noDate).toJson()["data"]["end_of_life"], Json());
    // A null data is read without error as a record holding no data.
    QVERIFY(!ItemDetailData::fromJson(Json{{"data", nullptr}}).hasData());
  }

  void specificationTexts_data() {
    QTest::addColumn<Json>("min");
    QTest::addColumn<Json>("max");
    QTest::addColumn<QString>("range");
    // Numbers and numeric texts are both accepted; a whole number prints without decimals and 24.5
    // keeps its fraction.
    QTest::newRow("numbers") << Json(18) << Json(24.5) << "18% - 24.5%";
    QTest::newRow("texts") << Json("18") << Json("24") << "18% - 24%";
    // An absent bound prints as 0, so two absent bounds give "0% - 0%".
    QTest::newRow("both absent") << Json() << Json() << "0% - 0%";
    QTest::newRow("max absent") << Json(0.3) << Json() << "0.3% - 0%";
  }
  void specificationTexts() {
    QFETCH(Json, min);
    QFETCH(Json, max);
    QFETCH(QString, range);
    QCOMPARE(ItemDetailData::Data::rangeText(KeptValue(min), KeptValue(max)), range);
  }

  void weightsAndNames_data() {
    QTest::addColumn<double>("grams");
    QTest::addColumn<QString>("text");
    QTest::newRow("3.5") << 3.5 << "3.5g";
    // At least one decimal is always printed: 1 becomes "1.0g", while 28.35 keeps both decimals.
    QTest::newRow("1") << 1.0 << "1.0g";
    QTest::newRow("0") << 0.0 << "0.0g";
    QTest::newRow("28.35") << 28.35 << "28.35g";
  }
  void weightsAndNames() {
    QFETCH(double, grams);
    QFETCH(QString, text);
    QCOMPARE(ItemDetailData::Data::weightText(grams), text);
    // Text up to the first " - " is dropped, "X - Y - Z" giving "Y - Z"; a name with no separator
    // is returned unchanged.
    QCOMPARE(ItemDetailData::Data::displayName(QStringLiteral("X - Y - Z")), QStringLiteral("Y - Z"));
    QCOMPARE(ItemDetailData::Data::displayName(QStringLiteral("Plain name")), QStringLiteral("Plain name"));
  }

  void cartLineOfTheShownItem_data() {
    QTest::addColumn<bool>("active");     // the line is among the active lines
    QTest::addColumn<bool>("inDocument"); // the line is in the cart document
    QTest::addColumn<double>("qty");
    QTest::addColumn<int>("shown"); // quantity of the control; 0: the read-only field
    // A line is found only when the item is both among the active lines and in the cart document;
    // its quantity rounds half up, 0.4 to 0 and 0.5 to 1, and a rounded 0 gives no line.
    QTest::newRow("0.4 rounds to 0") << true << true << 0.4 << 0;
    QTest::newRow("0.5 rounds to 1") << true << true << 0.5 << 1;
    QTest::newRow("2.6 rounds to 3") << true << true << 2.6 << 3;
    QTest::newRow("active only") << true << false << 2.0 << 0;
    QTest::newRow("document only") << false << true << 2.0 << 0;
  }
  void cartLineOfTheShownItem() {
    QFETCH(bool, active);
    QFETCH(bool, inDocument);
    QFETCH(double, qty);
    QFETCH(int, shown);
    QVERIFY(QCoro::waitFor(m_details->fetchProductDetails(codeOf(2))));
    ProductItem line;
    line.item_code = codeOf(2);
    line.qty = qty;
    ProductItem other;
    other.item_code = QStringLiteral("OTHER");
    other.qty = 5;
    // The other item comes first in both lists, so the look-up must match by item code, not by
    // position.
    m_sale->activeCartItems = active ? QList<ProductItem>{other, line} : QList<ProductItem>{other};
    GetAllCartDataModel doc;
    doc.data = std::make_shared<TotalCartData>(inDocument ? QList<ProductItem>{other, line} : QList<ProductItem>{other}, 0.0);
    m_sale->storedCartData = doc;
    const auto cartLine = m_details->cartLine();
    QCOMPARE(cartLine.has_value(), shown > 0);
    if (cartLine) {
      QCOMPARE(cartLine->quantity, shown);
      QCOMPARE(cartLine->line.itemCode(), codeOf(2));
    }
    // Both are reset so later cases start with an empty cart.
    m_sale->activeCartItems = QList<ProductItem>{};
    m_sale->storedCartData = GetAllCartDataModel{};
  }

  void stockDecidesTheAddButton_data() {
    QTest::addColumn<Json>("qty");
    QTest::addColumn<bool>("inStock");
    // Only a positive quantity counts as in stock; 0, an absent quantity and the oversold -10 all
    // leave the button off.
    QTest::newRow("0") << Json(0) << false;
    QTest::newRow("absent") << Json() << false;
    QTest::newRow("0.5") << Json(0.5) << true;
    QTest::newRow("oversold, -10") << Json(-10) << false;
  }
  void stockDecidesTheAddButton() {
    QFETCH(Json, qty);
    QFETCH(bool, inStock);
    // stockEntries is included because a record without it is refused; an absent quantity leaves
    // product_qty out entirely.
    Json d = Json{{"stockEntries", Json::array()}};
    if (!qty.is_null()) d["product_qty"] = qty;
    QCOMPARE(ItemDetailData::Data::fromJson(d).inStock(), inStock);
  }
  // A price or stock no store has is refused where it is read, naming the key (never shown as "1e+09 Left").
  // Stock below 0 is an oversold item: read as it is.
  void outOfRangeFiguresRefused_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<Json>("value");
    // -100001 is just past the lowest stock the reader accepts; a negative weight is refused even
    // when given as text.
    QTest::newRow("stock past the negative maximum") << "product_qty" << Json(-100001);
    QTest::newRow("stock 1e9") << "product_qty" << Json(1e9);
    QTest::newRow("negative price") << "product_price" << Json(-5.99);
    QTest::newRow("price 1e308") << "product_price" << Json(1e308);
    QTest::newRow("negative weight") << "equivalent_to" << Json("-3");
  }
  void outOfRangeFiguresRefused() {
    QFETCH(QString, key);
    QFETCH(Json, value);
    Json d = Json{{"stockEntries", Json::array()}};
    d[key.toStdString()] = value;
    try {
      (void)ItemDetailData::Data::fromJson(d);
      QFAIL("read");
    } catch (const ItemDetailData::ReadError &e) {
      QVERIFY(QString::fromUtf8(e.what()).contains(key));
    }
  }
};

// Runs the suite with a non-GUI application, whose event loop waitFor and
// QTRY_COMPARE_WITH_TIMEOUT spin while requests are in flight.
QTEST_GUILESS_MAIN(TestDetails)
#include "test_details.moc"
