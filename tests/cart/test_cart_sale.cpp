// The sale controller against the local back office: cart lifecycle, the weight limit, totals with
// promotions, discounts, tax and reward, failing and overlapping runs, and offline tax from the stored tables.
#include <QtTest>
#include <QElapsedTimer>
#include "core/json.h"

#include "app/model/items_model/main_item_records.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/model/order_model/invoice_map.h"
#include "app/controller/sales_controller/discount_dialog_state.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/cart_model/cart_document.h"
#include "app/model/cart_model/cart_lines.h"
#include "app/controller/sales_controller/sales_dialogs.h"
#include "app/model/customer/customer_records.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "support/back_office_services.h"
#include "support/local_back_office.h"
#include "support/recording_notifier.h"
#include "support/network_probe.h"
#include "support/sale_services.h"
#include "support/temp_stores.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "support/sale_builders.h"
#include "utils/app_paths.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/taxes/tax_hive_storage.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/pricing_silence.h"
#include "utils/repository/sale_repository.h"

#include <QCoroTask>

using namespace std::chrono_literals;

namespace {

// Counts every overweight-cart dialog the controller asks for, and shows nothing. initTestCase
// installs it as the dialogs instance, so the weight tests can tell a refused add from an accepted
// one by this count.
class Dialogs : public SalesDialogs {
public:
  // init() sets this back to 0, so each test counts only its own refusals.
  int overweight = 0;
  void showoverWeightCartDialog() override { ++overweight; }
};

using sale_builders::item;
using sale_builders::parse;

using office::reply;

// Builds the body the tax route answers with: one "HST" row per amount, in the given order, under
// "result". For example, {1.30, 0.55} gives two rows, and the totals test expects their sum, 1.85,
// as the cart's tax.
Json taxReply(const Json &amounts) {
  Json rows = Json::array();
  for (const auto &a : amounts) rows.push_back(Json{{"display_name", "HST"}, {"taxAmount", a}});
  return Json{{"result", rows}};
}

// Every money and weight check goes through this, so checks compare integers instead of doubles.
// The weight test reads 3000 as the 30.00 limit, so two figures that differ only below a cent
// compare equal.
qint64 c(double v) { return money::toCents(v); }

} // namespace

// One back office and one set of temporary stores serve the whole suite. Per-test state is put
// back in init() before each test: route overrides, the request journal, the stored cart and
// customer keys, and the sale controller itself.
class TestCartSale : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  // The temporary key-value and record stores live as long as the suite. The stored cart and
  // customer keys that init() removes are held here.
  TempStores m_stores{TempStores::KeyValue | TempStores::Records};
  // The tests replace this back office's replies route by route with setOverride. Each request it
  // takes is kept in a journal per service ("PROMOTIONS", "INVOICE", "SETTING"), and the tests
  // read that journal back to check what the controller sent.
  LocalBackOffice m_office;
  // Keeps each toast the controller shows. Tests check the last one's message, title and kind.
  RecordingNotifier m_toasts;
  Dialogs m_dialogs;
  // This is not owned. It points at the controller that restartTerminalControllers() registers in
  // init(), and cleanup() clears it, so no test reaches a previous test's controller.
  SalesController *m_sale = nullptr;

  // Dereferences without a check, so it is only valid between init() and cleanup().
  SalesController &sale() { return *m_sale; }

  // The stored cart replaced by these lines (and header keys), then loaded as the controller loads it.
  void loadCart(const Json &doc) {
    // Writes the document straight into the stored cart. getCartData() then reads it back as the
    // controller does, so the test sees the lines the controller built from that document, not the
    // raw JSON.
    saveCartToMemory(doc);
    QCoro::waitFor(sale().getCartData());
  }

  // Blocks until the controller's pending totals runs have finished. Tests call it before reading
  // totals because refreshallAmounts only queues a run: the coalescing test shows nothing is sent
  // while the caller's code is still running.
  void settle() { QCoro::waitFor(sale().waitForTotals()); }

  // Dereferences the active cart's data. It is null before the first add and after the last line
  // goes, so callers must know a cart exists.
  const TotalCartData &doc() { return *sale().activeCartData.value().data; }

  // Reads what the controller last wrote to the store. This is separate from activeCartData, so a
  // test can check the in-memory and stored copies apart.
  Json storedCart() { return getCartFromMemory(); }

  // Sets the flag directly on the registered offline controller. init() puts it back to online for
  // each test.
  void setOffline(bool offline) { Get::find<OfflineController>()->isOfflineMode = offline; }

  // A percent-type tax record with the given id and percentage. The offline test's record
  // {"id":"bad"}, which lacks these other keys, is enough to make the stored table unreadable.
  static Json taxDefinition(const char *id, int value) {
    return Json{{"id", id}, {"name", id}, {"display_name", std::string("Tax ") + id}, {"isPercentType", true},
                {"value", value}, {"taxLevel", 1}, {"status", true}, {"createdAt", "2024-01-01T00:00:00Z"},
                {"updatedAt", "2024-01-01T00:00:00Z"}, {"valueDisplay", "x"}, {"statusDisplay", "Active"}};
  }
  // The terminal's tax tables: A (Flower) at 1 %, B (Edibles) at 13 %, C (Vapes) at 5 %.
  static void storeTaxTables() {
    // Opens the product storage that the terminal's own tax reads. The catalogue, groups, taxes
    // and assignments below all go through it or through CatalogueStore.
    ProductStorageImp store = ProductStorageImp::init();
    // The catalogue rows are written inside a generation: begin, write, commit. Any failed step
    // fails the test through QVERIFY.
    QVERIFY(CatalogueStore::beginGeneration());
    // Each item code gets a group name: A is Flower, B is Edibles and C is Vapes. An item code
    // missing here, such as NEW-1 in the tax tests, is one the tables lack.
    QVERIFY(CatalogueStore::writeRows(parse(R"([
      {"id":"r1","item_code":"A","item_name":"A","name":"A","item_group":"Flower"},
      {"id":"r2","item_code":"B","item_name":"B","name":"B","item_group":"Edibles"},
      {"id":"r3","item_code":"C","item_name":"C","name":"C","item_group":"Vapes"}])")));
    QVERIFY(CatalogueStore::commitGeneration());
    // The group ids g1 to g3 are what the assignment rules below refer to, not the group names.
    store.saveItemGroups(parse(R"([{"id":"g1","name":"Flower"},{"id":"g2","name":"Edibles"},{"id":"g3","name":"Vapes"}])"));
    // The three taxes: P1 at 1 %, P13 at 13 % and P5 at 5 %, all percent type.
    store.saveTaxDetails(Json::array({taxDefinition("P1", 1), taxDefinition("P13", 13), taxDefinition("P5", 5)}));
    // Ties one tax to one group id for the province "WH-1", with no cities. "WH-1" is the
    // warehouse id that initTestCase selects.
    auto rule = [](const char *tax, const char *group) {
      return Json{{"id", tax}, {"name", tax}, {"taxIds", {tax}}, {"itemGroupIds", {group}}, {"provinceIds", {"WH-1"}},
                  {"cities", Json::array()}, {"createdAt", "2024-01-01T00:00:00Z"}, {"updatedAt", "2024-01-01T00:00:00Z"}};
    };
    // Through these rules, B's group g2 takes P13, which several tests rely on: for example, 13 %
    // of 10.00 is 1.30, and 13 % of 38.99 is 5.0687, which rounds to 5.07.
    store.saveTaxAssignmentList(Json::array({rule("P1", "g1"), rule("P13", "g2"), rule("P5", "g3")}));
  }

private Q_SLOTS:
  // Runs once for the suite. It starts the back-office services over the temporary stores,
  // installs the counting dialogs and selects the warehouse.
  void initTestCase() {
    // An empty string means the services started; otherwise the text is the reason given in the
    // failure message.
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    SalesDialogs::setInstance(&m_dialogs);
    // WH-1 is the warehouse_id that the totals test expects in each promotions request.
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-1"), QStringLiteral("Main")});
  }
  // Runs before each test. The stored cart and customer keys are removed before
  // restartTerminalControllers(), so the new controller starts with no cart, as the first
  // lifecycle check expects.
  void init() {
    // Clears any silence left by an earlier test, such as the silent back-office test, so this
    // test's pricing calls are made again.
    pricing_silence::forget();
    m_office.clearOverrides();
    // Puts back the default promotion and tax replies that tests build on. Tests that need their
    // own replies call clearOverrides first.
    quietPromotionsAndTaxes(m_office);
    m_office.clearJournal();
    dataStorages().remove(QStringLiteral("cart"));
    dataStorages().remove(QStringLiteral("customer"));
    dataStorages().remove(QStringLiteral("customer_name"));
    // Each test starts with its own sale controller.
    restartTerminalControllers();
    m_sale = Get::find<SalesController>();
    setOffline(false);
    m_toasts.toasts.clear();
    m_dialogs.overweight = 0;
  }
  // Waits for every totals run this test started, so none is still running when the next test's
  // init() resets the stores and controller.
  void cleanup() {
    settle();
    m_sale = nullptr;
  }
  // Puts the process-wide settings back first, then stops the back office.
  void cleanupTestCase() {
    m_guard.reset();
    m_office.stop();
  }

  // ------------------------------------------------------------------ lifecycle

  void createAddIncrementDecrementDelete() {
    // Before the first add there is no cart document at all.
    QVERIFY(!sale().activeCartData.value().data);
    // The first add creates the cart and reports it with a success toast. In these figures, "1.5"
    // is the item's weight and 0.1 its deposit: two A and one B weigh 2 × 1.5 + 7 = 10.0, and the
    // deposits come to 0.20.
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 10.0, "1.5", 0.1), 10.0)));
    QCOMPARE(m_toasts.toasts.last().message, QStringLiteral("Cart has been created successfully."));
    QCOMPARE(m_toasts.toasts.last().title, QStringLiteral("Cart"));
    QCOMPARE(m_toasts.toasts.last().kind, QStringLiteral("success"));
    QCOMPARE(sale().activeCartItems.value().size(), 1);
    QCOMPARE(storedCart()["items"].size(), size_t(1));
    // A new cart carries no tax rows of its own: the totals run writes the rows it charged (none here).
    settle();
    QCOMPARE(storedCart()["taxes"], Json::array());

    // The same item again raises the line; another item adds a line.
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 10.0, "1.5", 0.1), 10.0)));
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("B", 12.0, "7", 0.0), 12.0)));
    QCOMPARE(sale().activeCartItems.value().size(), 2);
    QCOMPARE(sale().activeCartItems.value()[0].qty, 2.0);
    QCOMPARE(storedCart()["items"][0]["qty"], Json(2.0));
    QCOMPARE(storedCart()["items"][1]["item_code"], Json("B"));
    // 2 × 1.5 for A plus 7 for B gives 10.0, both live and in the document.
    QCOMPARE(c(sale().cartWeight()), c(10.0));
    QCOMPARE(c(doc().total_net_weight), c(10.0));
    // After each add, the quantity field goes back to "1".
    QCOMPARE(sale().quantityController.value(), QStringLiteral("1"));

    // Named carts: the one cart "Default" holds the live lines.
    QCOMPARE(sale().cartNames.value(), QStringList{"Default"});
    QCOMPARE(sale().cartLineLists.size(), 1);
    QCOMPARE(sale().cartLineLists[0].size(), 2);

    settle();
    QCOMPARE(c(doc().grand_total.value()), c(32.2)); // 20 + 12 + deposits 0.20

    // Minus: 2 -> 1, then 1 removes the line; the last line removes the cart.
    QCoro::waitFor(sale().decreaseLineQuantity(nullptr, "A"));
    QCOMPARE(sale().activeCartItems.value()[0].qty, 1.0);
    QCoro::waitFor(sale().decreaseLineQuantity(nullptr, "A"));
    QCOMPARE(sale().activeCartItems.value().size(), 1);
    QCOMPARE(storedCart()["items"].size(), size_t(1));
    // Removing the last line drops the cart document. The stored cart keeps an empty items list,
    // and its weight is written as a double.
    QCoro::waitFor(sale().decreaseLineQuantity(nullptr, "B"));
    QVERIFY(!sale().activeCartData.value().data);
    QVERIFY(sale().activeCartItems.value().isEmpty());
    QCOMPARE(storedCart()["items"], Json::array());
    QCOMPARE(json::dump(storedCart()["total_net_weight"]), QByteArray("0.0"));
    // The name list still holds "Default" with no cart behind it.
    QCOMPARE(sale().cartNames.value(), QStringList{"Default"});
  }

  // Each line carries a discount snapshot built from the stored cart. The saved keys read here
  // fill in the parts a plain cart leaves empty.
  void savedCartSnapshotOnEveryLine() {
    // One line, qty 2 at 5.0, stored amount 10.0.
    loadCart(parse(R"({"items":[{"item_code":"A","qty":2.0,"base_price_list_rate":5.0,"base_amount":5.0,"amount":10.0}]})"));
    const DiscountData snap = sale().activeCartItems.value().first().discountData.value();
    QCOMPARE(snap.itemCode.value(), QStringLiteral("A"));
    QCOMPARE(Json(snap.basePrice), Json(5.0));
    // With no saved keys, the discount base price is 0, and subtotal, final total, cart id and
    // cart name are all unset.
    QCOMPARE(Json(snap.discountBasePrice), Json(0));
    QVERIFY(!snap.subtotal && !snap.finalTotal && !snap.cartId && !snap.cartName);
    // After these keys are written, a fresh getCartData() fills the snapshot from them. The
    // discount base price becomes 10.0, the line's stored amount; the subtotal is 10.0; the cart
    // name is "Saved".
    dataStorages().write("discountedBasePrice", Json::array({1}));
    dataStorages().write("subTotal", Json(10.0));
    dataStorages().write("cartName", Json("Saved"));
    QCoro::waitFor(sale().getCartData());
    const DiscountData again = sale().activeCartItems.value().first().discountData.value();
    QCOMPARE(Json(again.discountBasePrice), Json(10.0));
    QCOMPARE(again.subtotal.value(), 10.0);
    QCOMPARE(again.cartName.value(), QStringLiteral("Saved"));
    // init() does not remove these keys, so the test removes them itself.
    for (const char *key : {"discountedBasePrice", "subTotal", "cartName"}) dataStorages().remove(key);
    // The list figure is list price × qty in cents: 5.0 × 2 gives 1000.
    QCOMPARE(sale().lineFigures(sale().activeCartItems.value().first()).list, 1000);
  }

  void formatCartItemLayers() {
    // An item code that no scanned item has: the record's values are null, the rest are the defaults.
    sale().latestSetMrp = 7.5;
    const Json unknown = sale().formatCartItem(KeptValue(Json{{"item_code", "ZZ"}}));
    for (const char *key : {"description", "uom", "name", "catalog_sku", "supplier_sku", "item_name", "item_group",
                            "stock_qty", "image", "deposit", "discount"})
      QVERIFY2(unknown[key].is_null(), key);
    // The default weight is written as a double ("0.0") and the conversion factor as an integer
    // ("1"). The checks pin the written form, not only the value.
    QCOMPARE(json::dump(unknown["weight_per_unit"]), QByteArray("0.0"));
    QCOMPARE(unknown["total_weight"].get<double>(), 0.0);
    QCOMPARE(json::dump(unknown["conversion_factor"]), QByteArray("1"));
    for (const char *key : {"selling_price", "price_list_rate", "rate", "amount", "base_amount", "base_price_list_rate"})
      QCOMPARE(unknown[key], Json(7.5));
    QCOMPARE(unknown["qty"], Json(1.0));
    QCOMPARE(unknown["discount_amount"], Json(0.0));
    QCOMPARE(unknown["batch_no"], Json(""));
    // The first key of the built record is "description", so this check also pins the record's key
    // order.
    QCOMPARE(unknown.begin().key(), std::string("description"));

    // A scanned item gives the defaults; the cart's line overrides them; the given map overrides both.
    sale().scannedItems.set({item("A", 10.0, "1.5", 0.1)});
    const Json scanned = sale().formatCartItem(KeptValue(Json{{"item_code", "A"}}));
    QCOMPARE(scanned["uom"], Json("Nos"));
    QCOMPARE(scanned["item_group"], Json("Flower"));
    QCOMPARE(scanned["deposit"], Json(0.1));
    QCOMPARE(scanned["weight_per_unit"], Json(1.0));
    QCOMPARE(scanned["total_weight"], Json(1.5));
    QCOMPARE(scanned["stock_qty"], Json(10.0));
    // A cart line for A with qty 4 at list 3.0, and a base net rate of 3.0 that the quantity
    // operations below use.
    loadCart(parse(R"({"items":[{"item_code":"A","qty":4.0,"base_price_list_rate":3.0,"base_amount":3.0,
      "base_net_rate":3.0}]})"));
    // The layers: the cart's 3.0 list price replaces the scanned 7.5; the given qty 1 replaces the
    // cart's 4; selling_price stays at the latest set price.
    const Json merged = sale().formatCartItem(KeptValue(Json{{"item_code", "A"}, {"qty", 1.0}}));
    QCOMPARE(merged["base_price_list_rate"], Json(3.0));
    QCOMPARE(merged["qty"], Json(1.0));
    QCOMPARE(merged["selling_price"], Json(7.5)); // the line writer has no selling_price

    // The quantity operations move base_amount by base_net_rate.
    QCoro::waitFor(sale().incrementCart(sale().activeCartItems.value().first()));
    QCOMPARE(sale().activeCartItems.value().first().qty, 5.0);
    QCOMPARE(sale().activeCartItems.value().first().base_amount, 6.0);
    sale().decrementCart(sale().activeCartItems.value().first());
    QCOMPARE(sale().activeCartItems.value().first().qty, 4.0);
    QCOMPARE(sale().activeCartItems.value().first().base_amount, 3.0);
  }

  // Unlike decreaseLineQuantity, decrementCart never removes a line: a qty 1 line goes to 0 and
  // stays in the cart.
  void decrementKeepsLineAtZero() {
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 10.0, "1", 0.0), 10.0)));
    sale().decrementCart(sale().activeCartItems.value().first());
    QCOMPARE(sale().activeCartItems.value().size(), 1);
    QCOMPARE(sale().activeCartItems.value().first().qty, 0.0);
    ProductItem stranger;
    stranger.item_code = QStringLiteral("nope");
    // decrementCart on a code that no line holds throws std::invalid_argument instead of doing
    // nothing.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, sale().decrementCart(stranger));
  }

  void clearAfterSaleEmptiesStoredLines() {
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 10.0, "1", 0.0), 10.0)));
    // A 10 % reward is set so the test can see that clearing the cart also resets it to 0.
    sale().rewardType = QStringLiteral("%");
    sale().rewardValue = 10.0;
    // After a completed sale, clearCartData empties the lines but keeps the document header.
    // Totals, reward and stored items all go to zero.
    sale().clearCartData();
    settle();
    QVERIFY(sale().activeCartData.value().data); // the emptied cart keeps its header
    QVERIFY(sale().activeCartItems.value().isEmpty());
    QCOMPARE(storedCart()["items"], Json::array());
    QCOMPARE(sale().rewardValue.value(), 0.0);
    QCOMPARE(doc().base_total.value(), 0.0);
    QCOMPARE(doc().grand_total.value(), 0.0);
    // A fresh read of the stored cart brings no line of the completed sale back.
    QCoro::waitFor(sale().getCartData());
    QVERIFY(sale().activeCartItems.value().isEmpty());
    // The next item goes into the emptied document.
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("B", 5.0, "1", 0.0), 5.0)));
    QCOMPARE(storedCart()["items"].size(), size_t(1));
    QCOMPARE(storedCart()["items"][0]["item_code"], Json("B"));
  }

  void customerSetAndCleared() {
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 20.0, "1", 0.0), 20.0)));
    // An empty reward type with value 5 takes 5.00 off, where "%" would take 5 %: 20.00 − 5.00
    // gives 15.00.
    sale().rewardType = QStringLiteral("");
    sale().rewardValue = 5.0;
    sale().refreshallAmounts();
    settle();
    QCOMPARE(c(doc().grand_total.value()), c(15.0));

    GetCustomerData customer = GetCustomerData::fromJson(parse(R"({"id":"C-7","first_name":"Ann","last_name":"Lee",
                                                                    "loyalty_program_tier":"Gold"})"));
    // Selecting a customer stores the id and the joined first and last name ("Ann Lee"), sets the
    // tier, and writes the id into the cart document.
    sale().selectCustomer(customer);
    QCOMPARE(dataStorages().read("customer"), Json("C-7"));
    QCOMPARE(dataStorages().read("customer_name"), Json("Ann Lee"));
    QCOMPARE(sale().selectedCustomerTier.value(), QStringLiteral("Gold"));
    QVERIFY(!sale().isGuestCustomer.value());
    QCOMPARE(doc().customer.value(), QStringLiteral("C-7"));
    // A new customer drops the reward of the previous one; the totals follow.
    settle();
    QCOMPARE(sale().rewardValue.value(), 0.0);
    QCOMPARE(c(doc().grand_total.value()), c(20.0));

    sale().rewardValue = 5.0;
    sale().refreshallAmounts();
    settle();
    // Clearing the customer does not remove the keys: "customer" becomes an empty string and
    // "customer_name" becomes "guest". The document goes back to a guest sale, and the reward goes
    // to 0.
    sale().clearSelectedCustomer();
    settle();
    QCOMPARE(dataStorages().read("customer"), Json(""));
    QCOMPARE(dataStorages().read("customer_name"), Json("guest"));
    QCOMPARE(doc().customer_name, QStringLiteral("guest"));
    QVERIFY(!doc().customer);
    QVERIFY(sale().isGuestCustomer.value());
    QVERIFY(!sale().selectedCustomer.value());
    QCOMPARE(sale().rewardDiscount.value(), 0.0);
    QCOMPARE(c(doc().grand_total.value()), c(20.0));
  }

  void restartStartsANewDocumentAndGuestStaysEmpty() {
    // A cart stored before this controller started, holding item OLD. The first add starts a new
    // document instead of adding to it.
    saveCartToMemory(parse(R"({"items":[{"item_code":"OLD","qty":4.0,"base_price_list_rate":1.0}],"total_net_weight":0.0})"));
    // The stored "guest" name ends up in the new document, while the controller's selected
    // customer name stays empty.
    dataStorages().write("customer_name", Json("guest"));
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 10.0, "1", 0.0), 10.0)));
    QCOMPARE(storedCart()["items"].size(), size_t(1));
    QCOMPARE(storedCart()["items"][0]["item_code"], Json("A"));
    QCOMPARE(storedCart()["customer_name"], Json("guest"));
    QCOMPARE(sale().selectedCustomerName.value(), QString());
  }

  void unreadableStoredCartKeepsTheRecords() {
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 10.0, "1", 0.0), 10.0)));
    // A stored line holding only a deposit cannot be read as a record.
    saveCartToMemory(parse(R"({"items":[{"deposit":5}]})"));
    // The read runs inside a coroutine so that RecordReadError is caught there. The test then goes
    // on to check that the lines already held are kept.
    const bool refused = QCoro::waitFor([this]() -> QCoro::Task<bool> {
      try {
        co_await sale().getCartData();
      } catch (const RecordReadError &) {
        co_return true;
      }
      co_return false;
    }());
    QVERIFY(refused);
    // The failed read leaves the controller's one A line as it was.
    QCOMPARE(sale().activeCartItems.value().size(), 1);
    QCOMPARE(sale().activeCartItems.value().first().itemCode(), QStringLiteral("A"));
  }

  void notANumberIsNeverStored() {
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 10.0, "1", 0.0), 10.0)));
    const Json before = storedCart();
    QList<ProductItem> lines = sale().activeCartItems.value();
    // A NaN quantity is put into both the live lines and the document's lines. updateCart then has
    // a NaN to write.
    lines[0].qty = std::nan("");
    sale().activeCartItems.set(lines);
    doc();
    sale().activeCartData.value().data->items = lines;
    // The write is refused: the stored cart is byte for byte what it was before, and an "Error"
    // toast is shown.
    QCoro::waitFor(sale().updateCart(nullptr));
    QCOMPARE(json::dump(storedCart()), json::dump(before));
    QCOMPARE(m_toasts.toasts.last().title, QStringLiteral("Error"));
  }

  void signOutClearsTheSaleInMemory() {
    // The registered sale controller, as the splash registers it, and the home controller's sign-out.
    auto *home = Get::find<HomeScreenController>();
    // Counts the home controller's signedOut signal, which must fire once.
    QSignalSpy signedOut(home, &HomeScreenController::signedOut);
    m_office.clearOverrides();
    // A confirmed "Spring" promotion and a 1.00 tax, so the sign-out below has pricing state to
    // clear.
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         reply(parse(R"({"appliedPromotions":[{"name":"Spring"}],"discountedItems":[]})")));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array({1.0}))));
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 10.0, "1", 0.0), 10.0)));
    sale().selectCustomer(GetCustomerData::fromJson(parse(R"({"id":"C-7","first_name":"Ann","last_name":"Lee",
                                                             "loyalty_program_tier":"Gold"})")));
    settle();
    QCOMPARE(c(sale().pricing().totalTax), c(1.0));
    // The document's tax row is built from the reply: account_head and description from
    // display_name, charge type "Actual", rate 0.0, and the reply's amount.
    QCOMPARE(json::dump(Json(sale().activeCartData.value().data->taxes)),
             QByteArray(R"([{"account_head":"HST","rate":0.0,"charge_type":"Actual","description":"HST","tax_amount":1.0}])"));
    QCOMPARE(sale().pricing().appliedPromotions, QStringList{"Spring"});
    sale().rewardType = QStringLiteral("%");
    sale().rewardValue = 10.0;
    // Sets a reward, a discount type and a note, so the checks after sign-out show each one reset.
    sale().appliedReward = customer_records::readReward(Json{{"id", "R-1"}});
    sale().isDiscountPercent = true;
    sale().discountNotesController = QStringLiteral("staff");
    // A totals run still waiting on the back office when the cashier signs out.
    m_office.clearOverrides();
    // A 1.5 s delay on the tax route. The QTRY below waits until the promotions request has gone
    // out, so sign-out comes while the run is still waiting on tax.
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array({9.0})), 1500));
    m_office.clearJournal();
    sale().refreshallAmounts(QStringLiteral("before sign-out"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_office.journal("PROMOTIONS").empty(), 5000);
    QVERIFY(sale().totalsPending());

    // Sign-out removes the stored cart and customer keys, where clearSelectedCustomer writes empty
    // values. It also clears the sale in memory: carts, scanned items, customer, reward, discount
    // and the pricing result.
    home->signOut(true);
    QCOMPARE(signedOut.count(), 1);
    for (const auto *key : {"cart", "customer", "customer_name", "loyaltyTier"})
      QVERIFY2(!dataStorages().contains(QString::fromUtf8(key)), key);
    // The late tax reply of 9.00 must not bring back a cart or pricing state after sign-out.
    settle(); // the outdated run writes nothing
    QVERIFY(!sale().activeCartData.value().data);
    QVERIFY(!sale().storedCartData.value().data);
    QVERIFY(sale().activeCartItems.value().isEmpty());
    QVERIFY(sale().scannedItems.value().isEmpty());
    QCOMPARE(sale().cartNames.value(), QStringList{"Default"});
    QCOMPARE(sale().cartLineLists.size(), 1);
    QVERIFY(sale().cartLineLists[0].isEmpty());
    QVERIFY(!sale().selectedCustomer.value());
    QVERIFY(sale().selectedCustomerName.value().isEmpty());
    QVERIFY(sale().selectedCustomerTier.value().isEmpty());
    QVERIFY(sale().isGuestCustomer.value());
    QVERIFY(!sale().appliedReward.value());
    QCOMPARE(sale().rewardValue.value(), 0.0);
    QCOMPARE(sale().rewardDiscount.value(), 0.0);
    QVERIFY(!sale().isDiscountPercent.value());
    QVERIFY(sale().discountNotesController.value().isEmpty());
    QVERIFY(sale().pricing().taxRows.isEmpty());
    QCOMPARE(sale().pricing().totalTax, 0.0);
    QVERIFY(sale().pricing().appliedPromotions.isEmpty());

    // The next cashier's first item starts a new cart holding only that item, as a guest sale.
    m_office.clearOverrides();
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array({1.0}))));
    // B at 5.00 with a 1.00 tax gives 6.00. The document has no customer, though Ann was selected
    // before sign-out.
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("B", 5.0, "1", 0.0), 5.0)));
    settle();
    QCOMPARE(sale().activeCartItems.value().size(), 1);
    QCOMPARE(storedCart()["items"].size(), size_t(1));
    QCOMPARE(storedCart()["items"][0]["item_code"], Json("B"));
    QVERIFY(storedCart()["customer"].is_null());
    QCOMPARE(c(doc().grand_total.value()), c(6.0));
  }

  // ------------------------------------------------------------------ discount dialog arithmetic

  void dialogArithmetic_data() {
    // Each row either discounts the first line (lineMode) or the cart's base_total, and gives the
    // total the dialog must show.
    QTest::addColumn<bool>("lineMode");
    QTest::addColumn<int>("type"); // the dialog's discountTypeIndex: 1 percent, other amount
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("total");
    // On the line A, 3 at 10.00 = 30.00. An amount comes off the line total once, 30 − 2 = 28; 10
    // % gives 30 × 0.9 = 27.
    QTest::newRow("line, amount") << true << 0 << 2.0 << 28.0;
    QTest::newRow("line, percent") << true << 1 << 10.0 << 27.0;
    QTest::newRow("line, no discount") << true << 0 << 0.0 << 30.0;
    // On the cart's 16.204: 16.204 − 1.2 = 15.004, which is 15.00; 10 % off gives 14.5836, which
    // is 14.58; type 2 counts as percent, so 50 % gives 8.102, which is 8.10.
    QTest::newRow("cart, amount on base_total to the cent") << false << 0 << 1.2 << 15.0;
    QTest::newRow("cart, percent") << false << 1 << 10.0 << 14.58;
    QTest::newRow("cart, any non-zero type is a percent") << false << 2 << 50.0 << 8.1;
  }
  void dialogArithmetic() {
    QFETCH(bool, lineMode);
    QFETCH(int, type);
    QFETCH(double, value);
    QFETCH(double, total);
    // Two lines: A is 3 at 10.00, and B is 2 at 1.25 with no stored amount. The list figures below
    // are computed from price and qty, not read from the amount.
    loadCart(parse(R"({"base_total":16.204,"items":[{"item_code":"A","qty":3.0,"base_price_list_rate":10.0,
      "base_amount":10.0,"amount":30.0},{"item_code":"B","qty":2.0,"base_price_list_rate":1.25,"base_amount":1.25}]})"));
    // The list amounts: list price x qty per line.
    QCOMPARE(sale().lineFigures(sale().activeCartItems.value()[0]).list, 3000);
    // B: 1.25 × 2 gives 250 cents.
    QCOMPARE(sale().lineFigures(sale().activeCartItems.value()[1]).list, 250);
    // Only the dialog arithmetic is under test: the totals run would rewrite base_total.
    settle();
    // base_total is set again after the run, so the dialog's cart mode works from 16.204.
    sale().activeCartData.value().data->base_total = 16.204;
    DiscountDialogState dialog(&sale());
    // Setting the dialog product is what puts the dialog in line mode; without it, the discount
    // applies to the cart.
    if (lineMode) dialog.dialogProduct.set(sale().activeCartItems.value().first());
    dialog.discountTypeIndex = type;
    dialog.dialogDiscountValue = value;
    QCOMPARE(c(dialog.calcDialogTotalAmount()), c(total));
    QCOMPARE(c(dialog.dialogTotalAmount.value()), c(total));
    if (lineMode) {
      // With the price fields refreshed: the total and the unit price of the line follow.
      dialog.calcDialogTotalAmount(true);
      QCOMPARE(dialog.totalPriceController.value(), money::round2DisplayFixed(total));
      QCOMPARE(dialog.unitPriceController.value(), money::round2DisplayFixed(total / 3));
    }
  }

  // ------------------------------------------------------------------ weight limit

  void weightLimit_data() {
    // The limit is 30.00: 28.50 + 1.50 is exactly 30.00 and passes, while 28.51 + 1.50 is 30.01
    // and is refused.
    QTest::addColumn<QString>("inCart");
    QTest::addColumn<QString>("adding");
    QTest::addColumn<bool>("added");
    QTest::newRow("28.50 + 1.50 passes") << "28.50" << "1.50" << true;
    QTest::newRow("28.51 + 1.50 refused") << "28.51" << "1.50" << false;
    QTest::newRow("30 alone passes") << "0" << "30" << true;
    QTest::newRow("30.01 alone refused") << "0" << "30.01" << false;
  }
  void weightLimit() {
    QFETCH(QString, inCart);
    QFETCH(QString, adding);
    QFETCH(bool, added);
    // A row with "0" in the cart adds only the tested item, so the limit is checked on one line.
    if (inCart != "0") QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 1.0, qPrintable(inCart)), 1.0)));
    const int linesBefore = sale().activeCartItems.value().size();
    QCOMPARE(QCoro::waitFor(sale().addItemToCart(nullptr, item("B", 1.0, qPrintable(adding)), 1.0)), added);
    // A refusal shows the overweight dialog once and adds no line; an accepted add shows none.
    QCOMPARE(m_dialogs.overweight, added ? 0 : 1);
    QCOMPARE(sale().activeCartItems.value().size(), linesBefore + (added ? 1 : 0));
    // Whatever the row, the cart never ends above the limit.
    QVERIFY(c(sale().cartWeight()) <= 3000);
  }

  void quickPlusTapsWhileTheBackOfficeIsSlow() {
    // A weighs 14 and B 7.5: 21.5 in the cart before the taps.
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 1.0, "14"), 1.0)));
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("B", 1.0, "7.5"), 1.0)));
    settle();
    // Every totals run now waits on the back office.
    m_office.clearOverrides();
    // Every promotions and tax reply is now delayed 700 ms, so the taps below happen while totals
    // runs are still pending.
    quietPromotionsAndTaxes(m_office, 700, 700);

    // Both taps start before either is awaited. The first takes B to qty 2, giving 14 + 15 = 29.0.
    // The second sees that weight and is refused, since 29.0 + 7.5 passes 30.
    auto first = sale().increaseLineQuantity(nullptr, "B");
    auto second = sale().increaseLineQuantity(nullptr, "B");
    QVERIFY(QCoro::waitFor(std::move(first)));
    QVERIFY(!QCoro::waitFor(std::move(second)));
    QVERIFY(sale().totalsPending());
    // A further tap while the totals still wait: 21.5 + 7.5 + 7.5 would pass 30.
    QVERIFY(!QCoro::waitFor(sale().increaseLineQuantity(nullptr, "B")));
    // Both refused taps showed the dialog, and qty and weight stay at the first tap's 2 and 29.0.
    QCOMPARE(m_dialogs.overweight, 2);
    QCOMPARE(sale().activeCartItems.value()[1].qty, 2.0);
    QCOMPARE(c(sale().cartWeight()), c(29.0));
    settle();
    // Once the runs settle, the document and the stored cart agree with the live line.
    QCOMPARE(c(doc().total_net_weight), c(29.0));
    QCOMPARE(storedCart()["items"][1]["qty"], Json(2.0));
  }

  // ------------------------------------------------------------------ totals

  void totals_data() {
    // Each row stores a cart, sets the promotions and tax replies and the sale's discount type and
    // reward, then checks every line and total after one run.
    QTest::addColumn<QByteArray>("cart");     // the stored document
    QTest::addColumn<QByteArray>("promo");    // discountedItems of the promotions reply
    QTest::addColumn<QByteArray>("taxes");    // taxAmount of each tax row
    QTest::addColumn<QByteArray>("sale");     // {"percent": bool, "rewardType", "rewardValue"}
    QTest::addColumn<QByteArray>("expected"); // amounts, shares, discount, tax, deposit, weight, reward, grand, base

    // T1: A is 2 at 10 with a 1.00 per-unit discount, so 18.00. 10 % of 18 is 1.80, giving base
    // 16.20. The 5 % reward is on 16.20 + 2.43 = 18.63, which is 0.9315 and rounds to 0.93. The
    // grand total is 18.63 − 0.93 = 17.70.
    QTest::newRow("T1") << QByteArray(R"({"additional_discount_percentage":10.0,"items":[
        {"item_code":"A","qty":2.0,"base_price_list_rate":10.0,"discount_amount":1.0,"base_amount":10.0}]})")
                        << QByteArray("[]") << QByteArray("[2.43]")
                        << QByteArray(R"({"percent":true,"rewardType":"%","rewardValue":5})")
                        << QByteArray(R"({"amounts":[18.0],"shares":[1.8],"discount":1.8,"tax":2.43,"deposit":0.0,
                                        "weight":0.0,"reward":0.93,"grand":17.7,"base":16.2,"lineDiscount":[1.0]})");
    // T2: A is 3 at the promo 3.50, giving 10.50; B is 12.00, for 22.50. The 2.00 is shared by
    // amount: 10.5 / 22.5 × 2 = 0.93 and 1.07. Deposit is 3 × 0.1 = 0.30 and weight 3 × 1.5 + 7 =
    // 11.5. The grand total is 20.50 + 1.85 + 0.30 − 5.00 = 17.65.
    QTest::newRow("T2") << QByteArray(R"({"discount_amount":2.0,"items":[
        {"item_code":"A","qty":3.0,"base_price_list_rate":4.0,"deposit":0.1,"total_weight":1.5},
        {"item_code":"B","qty":1.0,"base_price_list_rate":12.0,"total_weight":7.0}]})")
                        << QByteArray(R"([{"itemCode":"A","discountedSellingPrice":3.5}])") << QByteArray("[1.30, 0.55]")
                        << QByteArray(R"({"percent":false,"rewardType":"","rewardValue":5})")
                        << QByteArray(R"({"amounts":[10.5,12.0],"shares":[0.93,1.07],"discount":2.0,"tax":1.85,
                                        "deposit":0.3,"weight":11.5,"reward":5.0,"grand":17.65,"base":20.5})");
    // T3: 1.00 shared over three 1.00 lines is 0.333 each. The leftover cent goes to the first
    // line, 0.34, so the shares still add up to exactly 1.00.
    QTest::newRow("T3") << QByteArray(R"({"discount_amount":1.0,"items":[
        {"item_code":"A","qty":1.0,"base_price_list_rate":1.0},{"item_code":"B","qty":1.0,"base_price_list_rate":1.0},
        {"item_code":"C","qty":1.0,"base_price_list_rate":1.0}]})")
                        << QByteArray("[]") << QByteArray("[]") << QByteArray(R"({"percent":false})")
                        << QByteArray(R"({"amounts":[1.0,1.0,1.0],"shares":[0.34,0.33,0.33],"discount":1.0,"tax":0.0,
                                        "deposit":0.0,"weight":0.0,"reward":0.0,"grand":2.0,"base":2.0})");
    // T4: 10 % of 2.05 is 0.205, which is 0.21, so the grand total is 1.84.
    QTest::newRow("T4") << QByteArray(R"({"items":[{"item_code":"A","qty":1.0,"base_price_list_rate":2.05}]})")
                        << QByteArray("[]") << QByteArray("[]")
                        << QByteArray(R"({"percent":false,"rewardType":"%","rewardValue":10})")
                        << QByteArray(R"({"amounts":[2.05],"shares":[0.0],"discount":0.0,"tax":0.0,"deposit":0.0,
                                        "weight":0.0,"reward":0.21,"grand":1.84,"base":2.05})");
    // T6: a per-unit discount of a third on 3 at 10.00 gives 29.00, and the line discount shows as
    // 0.33.
    QTest::newRow("T6") << QByteArray(R"({"items":[{"item_code":"A","qty":3.0,"base_price_list_rate":10.0,
                                          "discount_amount":0.3333333333333333}]})")
                        << QByteArray("[]") << QByteArray("[]") << QByteArray(R"({"percent":false})")
                        << QByteArray(R"({"amounts":[29.0],"shares":[0.0],"discount":0.0,"tax":0.0,"deposit":0.0,
                                        "weight":0.0,"reward":0.0,"grand":29.0,"base":29.0,"lineDiscount":[0.33]})");
    // T7: a 5.00 reward on a 3.00 sale is held to 3.00, so the grand total is 0, never negative.
    QTest::newRow("T7") << QByteArray(R"({"items":[{"item_code":"A","qty":1.0,"base_price_list_rate":3.0}]})")
                        << QByteArray("[]") << QByteArray("[]")
                        << QByteArray(R"({"percent":false,"rewardType":"","rewardValue":5})")
                        << QByteArray(R"({"amounts":[3.0],"shares":[0.0],"discount":0.0,"tax":0.0,"deposit":0.0,
                                        "weight":0.0,"reward":3.0,"grand":0.0,"base":3.0})");
    // T8: 5 % of 1.50 is 0.075, which is 0.08, leaving base 1.42.
    QTest::newRow("T8") << QByteArray(R"({"additional_discount_percentage":5.0,"items":[
        {"item_code":"A","qty":1.0,"base_price_list_rate":1.5}]})")
                        << QByteArray("[]") << QByteArray("[]") << QByteArray(R"({"percent":true})")
                        << QByteArray(R"({"amounts":[1.5],"shares":[0.08],"discount":0.08,"tax":0.0,"deposit":0.0,
                                        "weight":0.0,"reward":0.0,"grand":1.42,"base":1.42})");
    // A 50.00 discount on 20.00 is held to 20.00, so base is 0. The 1.00 tax is still charged, and
    // the grand total is 1.00.
    QTest::newRow("cart discount larger than the subtotal")
        << QByteArray(R"({"discount_amount":50.0,"items":[{"item_code":"A","qty":1.0,"base_price_list_rate":20.0}]})")
        << QByteArray("[]") << QByteArray("[1.0]") << QByteArray(R"({"percent":false})")
        << QByteArray(R"({"amounts":[20.0],"shares":[20.0],"discount":20.0,"tax":1.0,"deposit":0.0,"weight":0.0,
                        "reward":0.0,"grand":1.0,"base":0.0})");
    // A stored cart's per-unit discount on a fractional line: 2.525 - 0.0025 rounded once is 2.52.
    QTest::newRow("a document's per-unit discount on a fractional line, rounded once")
        << QByteArray(R"({"items":[{"item_code":"A","qty":2.5,"base_price_list_rate":1.01,"discount_amount":0.001}]})")
        << QByteArray("[]") << QByteArray("[]") << QByteArray(R"({"percent":false})")
        << QByteArray(R"({"amounts":[2.52],"shares":[0.0],"discount":0.0,"tax":0.0,"deposit":0.0,"weight":0.0,
                        "reward":0.0,"grand":2.52,"base":2.52})");
    // The back office's tax rows as it wrote them: their exact sum (3.015) rounded once is 3.02, never 3.03.
    QTest::newRow("tax rows with fractions of a cent: their sum rounded once")
        << QByteArray(R"({"items":[{"item_code":"A","qty":1.0,"base_price_list_rate":10.0}]})")
        << QByteArray("[]") << QByteArray("[1.005,1.005,1.005]") << QByteArray(R"({"percent":false})")
        << QByteArray(R"({"amounts":[10.0],"shares":[0.0],"discount":0.0,"tax":3.02,"deposit":0.0,"weight":0.0,
                        "reward":0.0,"grand":13.02,"base":10.0})");
    // A promotional price of 0 is ignored. The line keeps its own discount: 2 × (5.00 − 0.50) =
    // 9.00.
    QTest::newRow("promotional price 0 is no promotion")
        << QByteArray(R"({"items":[{"item_code":"A","qty":2.0,"base_price_list_rate":5.0,"discount_amount":0.5}]})")
        << QByteArray(R"([{"itemCode":"A","discountedSellingPrice":0}])") << QByteArray("[]")
        << QByteArray(R"({"percent":false})")
        << QByteArray(R"({"amounts":[9.0],"shares":[0.0],"discount":0.0,"tax":0.0,"deposit":0.0,"weight":0.0,
                        "reward":0.0,"grand":9.0,"base":9.0})");
  }
  void totals() {
    QFETCH(QByteArray, cart);
    QFETCH(QByteArray, promo);
    QFETCH(QByteArray, taxes);
    QFETCH(QByteArray, sale);
    QFETCH(QByteArray, expected);
    m_office.clearOverrides();
    // The reply names "Spring" twice, and the check below expects it once, so repeated promotion
    // names are kept once.
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         reply(Json{{"appliedPromotions", Json::array({{{"name", "Spring"}}, {{"name", "Spring"}}})},
                                    {"discountedItems", *json::parse(promo)}}));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(*json::parse(taxes))));
    const Json s = *json::parse(sale);
    loadCart(*json::parse(cart));
    this->sale().isDiscountPercent = s.value("percent", false);
    this->sale().rewardType = QString::fromStdString(s.value("rewardType", std::string()));
    this->sale().rewardValue = s.value("rewardValue", 0.0);
    this->sale().refreshallAmounts(QStringLiteral("test"));
    settle();

    const Json e = *json::parse(expected);
    const auto &lines = this->sale().activeCartItems.value();
    QCOMPARE(size_t(lines.size()), e["amounts"].size());
    qint64 shareSum = 0;
    for (int i = 0; i < lines.size(); ++i) {
      QCOMPARE(c(lines[i].amount), c(e["amounts"][i].get<double>()));
      QCOMPARE(c(lines[i].invoice_discount_amount.value()), c(e["shares"][i].get<double>()));
      // Each line's amount after the invoice discount is its amount minus its share, to the cent.
      QCOMPARE(c(lines[i].amount_with_invoice_discount.value()), c(lines[i].amount) - c(e["shares"][i].get<double>()));
      if (e.contains("lineDiscount"))
        QCOMPARE(c(lines[i].product_discount_amount.value()), c(e["lineDiscount"][i].get<double>()));
      shareSum += c(lines[i].invoice_discount_amount.value());
    }
    const TotalCartData &d = doc();
    QCOMPARE(c(d.discount_amount.value()), c(e["discount"].get<double>()));
    // The shares add up exactly to the cart discount, with no cent lost or gained in the split.
    QCOMPARE(shareSum, c(d.discount_amount.value()));
    QCOMPARE(c(d.total_taxes_and_charges.value()), c(e["tax"].get<double>()));
    QCOMPARE(c(d.deposit.value()), c(e["deposit"].get<double>()));
    QCOMPARE(c(d.total_net_weight), c(e["weight"].get<double>()));
    QCOMPARE(c(this->sale().rewardDiscount.value()), c(e["reward"].get<double>()));
    QCOMPARE(c(d.grand_total.value()), c(e["grand"].get<double>()));
    QCOMPARE(c(d.base_total.value()), c(e["base"].get<double>()));
    // Every row expects the one "Spring" from the reply, whatever the row's promotion prices were.
    QCOMPARE(this->sale().pricing().appliedPromotions, QStringList{"Spring"});
    QVERIFY(d.items.size() == lines.size());

    // The requests: promotions by item code and warehouse, tax on each line's amount after its share of the
    // cart discount.
    const Json promoCall = m_office.journal("PROMOTIONS").back()["json"];
    QCOMPARE(promoCall["warehouse_id"], Json("WH-1"));
    QCOMPARE(promoCall["cart_items"].size(), size_t(lines.size()));
    const Json taxCall = m_office.journal("INVOICE").back()["json"];
    // The tax request's first key is warehouse_id.
    QCOMPARE(json::dump(Json(taxCall.items().begin().key())), QByteArray("\"warehouse_id\""));
    for (int i = 0; i < lines.size(); ++i)
      QCOMPARE(c(taxCall["cart_items"][i]["subTotal"].get<double>()), c(lines[i].amount) - c(e["shares"][i].get<double>()));
  }

  void promotionsFailing() {
    m_office.clearOverrides();
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         reply(parse(R"({"appliedPromotions":[{"name":"Spring"}],"discountedItems":[{"itemCode":"A","discountedSellingPrice":3.5}]})")));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array({1.0}))));
    // Two A at list 4.00 with the promo 3.50: 7.00 plus the 1.00 tax gives 8.00.
    loadCart(parse(R"({"items":[{"item_code":"A","qty":2.0,"base_price_list_rate":4.0}]})"));
    settle();
    QCOMPARE(c(doc().grand_total.value()), c(8.0));
    m_office.clearOverrides();
    // Drops the promotions request, so no reply ever comes.
    RouteOverride drop;
    drop.drop = true;
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply", drop);
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array({1.0}))));
    sale().refreshallAmounts();
    settle();
    QVERIFY(sale().pricing().appliedPromotions.isEmpty());
    // No promotion the back office did not confirm: the list price is charged, and the cart says so.
    QCOMPARE(c(sale().activeCartItems.value()[0].amount), c(8.0));
    // With no confirmed promotion, the list price is charged: 8.00 + 1.00 tax gives 9.00, and the
    // pricing note says so.
    QCOMPARE(c(doc().grand_total.value()), c(9.0));
    QCOMPARE(sale().pricingNote(), QStringLiteral("Promotions could not be checked: list prices are charged"));
    // The back office answers again: its promotion, and no note.
    m_office.clearOverrides();
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         reply(parse(R"({"appliedPromotions":[{"name":"Spring"}],"discountedItems":[{"itemCode":"A","discountedSellingPrice":3.5}]})")));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array({1.0}))));
    sale().refreshallAmounts();
    settle();
    QCOMPARE(c(doc().grand_total.value()), c(8.0));
    QVERIFY(sale().pricingNote().isEmpty());
  }

  // A promotional price above the line's list price is never charged: the list price is.
  void promotionalPriceAboveTheListPrice() {
    m_office.clearOverrides();
    // A's promotional price 35.09 is above its 8.88 list price and is ignored. B's price is given
    // as the string "8.87" and is still taken as a price.
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         reply(parse(R"({"appliedPromotions":[{"name":"Spring"}],"discountedItems":[
                           {"itemCode":"A","discountedSellingPrice":35.09},{"itemCode":"B","discountedSellingPrice":"8.87"}]})")));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array())));
    loadCart(parse(R"({"items":[{"item_code":"A","qty":1.0,"base_price_list_rate":8.88},
                                {"item_code":"B","qty":1.0,"base_price_list_rate":8.88}]})"));
    settle();
    QCOMPARE(c(sale().activeCartItems.value()[0].amount), c(8.88));
    QVERIFY(sale().activeCartItems.value()[0].discountedSellingPrice.isNull());
    QCOMPARE(c(sale().activeCartItems.value()[1].amount), c(8.87));
    // 8.88 + 8.87 = 17.75, with no tax rows in the reply.
    QCOMPARE(c(doc().grand_total.value()), c(17.75));
  }

  // An item this terminal's tables do not hold is never taxed $0: the sale says so and cannot be tendered
  // until the back office answers or the line is removed.
  void taxForAnItemTheTablesLack() {
    storeTaxTables();
    m_office.clearOverrides();
    // A 500 from the tax route sends the tax to the terminal's tables. NEW-1 is not in the stored
    // catalogue, so its tax cannot be worked out there.
    RouteOverride failing;
    failing.status = 500;
    failing.json = Json{{"message", "down"}};
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", failing);
    loadCart(parse(R"({"items":[{"item_code":"B","item_name":"Gummies","qty":1.0,"base_price_list_rate":10.0},
      {"item_code":"NEW-1","item_name":"Newer Than The Sync","qty":1.0,"base_price_list_rate":38.99}]})"));
    settle();
    const QString note = QStringLiteral("Tax for Newer Than The Sync could not be worked out on this terminal");
    // The note names the line by item_name. The same text is the refusal that stops the sale from
    // being tendered.
    QCOMPARE(sale().taxNote(), note);
    QCOMPARE(sale().totalRefusal(), std::optional<QString>(note));
    QVERIFY(sale().taxUnknown());
    QVERIFY(sale().pricing().taxRows.isEmpty());
    // The line goes: the tables tax the rest (13 % of 10.00), and the sale can be tendered.
    QCoro::waitFor(sale().removeLine(nullptr, sale().activeCartItems.value()[1].lineKey()));
    settle();
    QCOMPARE(sale().taxNote(), QStringLiteral("Tax worked out on this terminal"));
    QCOMPARE(c(doc().total_taxes_and_charges.value()), c(1.3));
    QVERIFY(!sale().totalRefusal());
    // Offline too: an unknown item stops the sale; the back office's answer, when online, clears it.
    loadCart(parse(R"({"items":[{"item_code":"NEW-1","qty":1.0,"base_price_list_rate":38.99}]})"));
    setOffline(true);
    sale().refreshallAmounts();
    settle();
    // Offline, the same unknown item is refused too. With no item_name on the line, the note names
    // it by code.
    QCOMPARE(sale().totalRefusal(), std::optional<QString>(QStringLiteral("Tax for NEW-1 could not be worked out on this terminal")));
    setOffline(false);
    m_office.clearOverrides();
    // Back online, the tax route answers with success: its 5.07 is charged, and both the note and
    // the refusal clear.
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array({5.07}))));
    sale().refreshallAmounts();
    settle();
    QVERIFY(!sale().totalRefusal());
    QVERIFY(sale().taxNote().isEmpty());
    QCOMPARE(c(doc().total_taxes_and_charges.value()), c(5.07));
  }

  // A tax reply counts only with a success status: a 500 whose body holds a "result" list is the tax service
  // failing, so the terminal's tables work the tax out (and say so), and an item they lack stops the sale.
  void failingTaxReplyWithAResultListIsNoAnswer() {
    storeTaxTables();
    m_office.clearOverrides();
    RouteOverride failing;
    failing.status = 500;
    // A 500 whose body still carries a tax row of 0.00. The tables' 1.30 must be charged instead
    // of that row.
    failing.json = parse(R"({"message":"Internal Server Error","result":[{"display_name":"HST","taxAmount":0.0}]})");
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", failing);
    loadCart(parse(R"({"items":[{"item_code":"B","item_name":"Gummies","qty":1.0,"base_price_list_rate":10.0}]})"));
    settle();
    // The tax request was sent; only its answer is refused.
    QVERIFY(!m_office.journal("INVOICE").empty());
    // 13 % of 10.00 from the tables, never the 0.00 of the failing reply.
    QCOMPARE(c(doc().total_taxes_and_charges.value()), c(1.3));
    QCOMPARE(sale().taxNote(), QStringLiteral("Tax worked out on this terminal"));
    QVERIFY(!sale().totalRefusal());
    // An item the tables lack is never taxed $0.00: the sale cannot be tendered.
    loadCart(parse(R"({"items":[{"item_code":"NEW-1","item_name":"Newer Than The Sync","qty":1.0,"base_price_list_rate":38.99}]})"));
    settle();
    const QString note = QStringLiteral("Tax for Newer Than The Sync could not be worked out on this terminal");
    QCOMPARE(sale().taxNote(), note);
    QCOMPARE(sale().totalRefusal(), std::optional<QString>(note));
    QVERIFY(sale().taxUnknown());
    // The same body with a success status is the back office's answer.
    m_office.clearOverrides();
    // The same row shape with a success status is taken as the answer: 5.07, with no note.
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate",
                         reply(parse(R"({"result":[{"display_name":"HST","taxAmount":5.07}]})")));
    sale().refreshallAmounts();
    settle();
    QVERIFY(sale().taxNote().isEmpty());
    QVERIFY(!sale().totalRefusal());
    QCOMPARE(c(doc().total_taxes_and_charges.value()), c(5.07));
  }

  // A failed tax call never charges the tax of an earlier cart: the terminal's tables work out the tax of
  // these lines, and the cart says so.
  void taxFailingIsWorkedOutOnThisTerminal() {
    storeTaxTables();
    m_office.clearOverrides();
    // The tax reply of 1.25 answers only the first request. The 500 set next then answers the next
    // cart's request.
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array({1.25})), 0, 1));
    loadCart(parse(R"({"items":[{"item_code":"A","qty":1.0,"base_price_list_rate":10.0}]})"));
    settle();
    QCOMPARE(c(doc().total_taxes_and_charges.value()), c(1.25));
    QVERIFY(sale().taxNote().isEmpty());
    // Another cart, and the back office's tax service is down.
    m_office.clearOverrides();
    RouteOverride failing;
    failing.status = 500;
    failing.json = Json{{"message", "down"}};
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", failing);
    loadCart(parse(R"({"items":[{"item_code":"B","qty":1.0,"base_price_list_rate":38.99}]})"));
    settle();
    // The failed request still carried this cart's line, 38.99.
    QCOMPARE(m_office.journal("INVOICE").back()["json"]["cart_items"][0]["subTotal"], Json(38.99));
    // 13 % of 38.99 is 5.0687: 5.07, never the 1.25 of the cart before.
    QCOMPARE(c(sale().pricing().totalTax), c(5.07));
    QCOMPARE(c(doc().total_taxes_and_charges.value()), c(5.07));
    // 38.99 + 5.07 = 44.06, all from this cart's lines.
    QCOMPARE(c(doc().grand_total.value()), c(44.06));
    QCOMPARE(sale().taxNote(), QStringLiteral("Tax worked out on this terminal"));
    // The back office answers again: its tax, and no note.
    m_office.clearOverrides();
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array({5.07}))));
    sale().refreshallAmounts();
    settle();
    QVERIFY(sale().taxNote().isEmpty());
  }

  // A back office that accepts the pricing calls and never answers: the scanned line's totals come from this
  // terminal's tables once the pricing deadline has passed, each call asked once, and no run is left pending.
  void silentBackOfficeGivesTheTerminalsTax() {
    storeTaxTables();
    m_office.clearOverrides();
    // Both replies are delayed 600000 ms, so neither answers before the pricing deadline. The
    // totals must come from the tables once the deadline has passed.
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         reply(parse(R"({"appliedPromotions":[{"name":"Late"}],"discountedItems":[{"itemCode":"B","discountedSellingPrice":1.0}]})"), 600000));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array({9.0})), 600000));
    m_office.clearJournal();
    QElapsedTimer waited;
    waited.start();
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("B", 38.99, "1", 0.0), 38.99)));
    settle();
    // Logs how long the first totals took against the silent back office, for reading in the test
    // output.
    qInfo("silent back office: the line's totals after %lld ms", waited.elapsed());
    QVERIFY(!sale().totalsPending());
    // One promotions call; the tax is asked of the back office at most once (within what is left of the
    // allowance, or as the check of a tax call taken silent with the promotions call): the totals are this
    // terminal's.
    QCOMPARE(m_office.journal("PROMOTIONS").size(), size_t(1));
    QVERIFY(LocalBackOffice::countRequests(m_office.journal("INVOICE"), "POST", "/api/invoices/taxes/calculate") <= 1);
    // Both pricing calls are now marked silent by the repository.
    QVERIFY(SaleRepository::promotionsSilent() && SaleRepository::taxSilent());
    // The list price, and 13 % of 38.99 from this terminal's tables.
    QCOMPARE(c(sale().activeCartItems.value()[0].amount), c(38.99));
    QVERIFY(sale().pricing().appliedPromotions.isEmpty());
    QCOMPARE(c(doc().total_taxes_and_charges.value()), c(5.07));
    QCOMPARE(c(doc().grand_total.value()), c(44.06));
    QCOMPARE(sale().taxNote(), QStringLiteral("Tax worked out on this terminal"));

    // The promotions answer, the tax call stays silent; two quick changes: the newest cart's totals, its tax
    // from this terminal again without a wait, the tax call asked only as a check, one at a time.
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply", reply(parse(R"({"appliedPromotions":[],"discountedItems":[]})")));
    m_office.clearJournal();
    QVERIFY(QCoro::waitFor(sale().increaseLineQuantity(nullptr, "B")));
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 10.0, "1", 0.0), 10.0)));
    settle();
    const int taxCalls = LocalBackOffice::countRequests(m_office.journal("INVOICE"), "POST", "/api/invoices/taxes/calculate");
    // However many runs the changes started, the silent tax call is asked at most once.
    QVERIFY2(taxCalls <= 1, qPrintable(QString::number(taxCalls)));
    QVERIFY(SaleRepository::taxSilent());
    // B is 2 × 38.99 = 77.98, and 13 % is 10.1374, which is 10.14. A is 10.00, and 1 % is 0.10.
    // The grand total is 77.98 + 10.00 + 10.24.
    QCOMPARE(c(doc().total_taxes_and_charges.value()), c(10.14 + 0.10));
    QCOMPARE(c(doc().grand_total.value()), c(77.98 + 10.0 + 10.24));
    QCOMPARE(sale().taxNote(), QStringLiteral("Tax worked out on this terminal"));
  }

  // $100.00 with 10 % off at 13 %: taxed on 90.00, online and on this terminal.
  void taxIsOnThePriceAfterTheCartDiscount_data() {
    QTest::addColumn<bool>("offline");
    QTest::newRow("back office") << false;
    QTest::newRow("this terminal") << true;
  }
  void taxIsOnThePriceAfterTheCartDiscount() {
    QFETCH(bool, offline);
    storeTaxTables();
    m_office.clearOverrides();
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array({11.70}))));
    setOffline(offline);
    // One B at 100.00 with 10 % off. isDiscountPercent is set next, so the run reads the 10 as a
    // percent.
    loadCart(parse(R"({"additional_discount_percentage":10.0,"items":[{"item_code":"B","qty":1.0,"base_price_list_rate":100.0}]})"));
    sale().isDiscountPercent = true;
    m_office.clearJournal();
    sale().refreshallAmounts();
    settle();
    // Online, the request sends 90.00, the price after the discount. Offline, no request is made,
    // and the tables tax the same 90.00.
    if (!offline) QCOMPARE(m_office.journal("INVOICE").back()["json"]["cart_items"][0]["subTotal"], Json(90.0));
    else QVERIFY(m_office.journal("INVOICE").empty());
    QCOMPARE(c(doc().discount_amount.value()), c(10.0));
    QCOMPARE(c(doc().total_taxes_and_charges.value()), c(11.70));
    // 90.00 + 11.70 = 101.70.
    QCOMPARE(c(doc().grand_total.value()), c(101.70));
    QCOMPARE(c(doc().base_total.value()), c(90.0));
  }

  // 50 % off 5.85 is 2.925: the dialog, the line, the total and the invoice line all charge 2.93.
  void percentDiscountShownIsCharged() {
    loadCart(parse(R"({"items":[{"item_code":"A","qty":1.0,"base_price_list_rate":5.85,"base_amount":5.85,"amount":5.85}]})"));
    settle();
    DiscountDialogState dialog(&sale());
    QVERIFY(QCoro::waitFor(dialog.prepareDiscountDialog(sale().activeCartItems.value().first())));
    // The dialog opens on a line in percent mode (index 1).
    QCOMPARE(dialog.discountTypeIndex.value(), 1);
    dialog.discountInputController = QStringLiteral("50");
    dialog.handleInputChange(QStringLiteral("50"));
    QCOMPARE(money::round2DisplayFixed(dialog.dialogTotalAmount.value()), QStringLiteral("2.93"));
    QCOMPARE(dialog.totalPriceController.value(), QStringLiteral("2.93"));
    QVERIFY(dialog.discountRefusal().isEmpty());
    // Submitting the discount from the dialog writes it to the line. After the run, the line, its
    // amount after invoice discount, the grand total and the line's cents all show 2.93.
    QVERIFY(QCoro::waitFor(dialog.submitDiscount(true)));
    settle();
    const ProductItem line = sale().activeCartItems.value().first();
    QCOMPARE(c(line.amount), c(2.93));
    QCOMPARE(c(line.amount_with_invoice_discount.value()), c(2.93));
    QCOMPARE(c(doc().grand_total.value()), c(2.93));
    QCOMPARE(cart_lines::lineAmountCents(line), 293);
    // The invoice is built from the document as it now stands and the selected warehouse. Its line
    // amount must match what was shown.
    InvoiceMapSources src;
    src.cart = KeptValue(doc().toJson());
    src.warehouse = KeptValue(Json{{"id", "WH-1"}, {"name", "Main"}});
    src.now = QDateTime::currentDateTimeUtc();
    const Json invoice = buildInvoiceMap(src);
    QCOMPARE(c(invoice["items"][0]["amount"].get<double>()), c(2.93));
  }

  // "$" then "%" on a $200.00 line: $2.99 is 1.495 %, one rounding: 1 %.
  void amountToPercentRoundsOnce() {
    loadCart(parse(R"({"items":[{"item_code":"A","qty":1.0,"base_price_list_rate":200.0,"base_amount":200.0,"amount":200.0}]})"));
    settle();
    DiscountDialogState dialog(&sale());
    QVERIFY(QCoro::waitFor(dialog.prepareDiscountDialog(sale().activeCartItems.value().first())));
    // Amount mode: 200.00 − 2.99 shows 197.01.
    dialog.selectDiscountType(0);
    dialog.discountInputController = QStringLiteral("2.99");
    dialog.handleInputChange(QStringLiteral("2.99"));
    QCOMPARE(money::round2DisplayFixed(dialog.dialogTotalAmount.value()), QStringLiteral("197.01"));
    // Switching to percent turns 2.99 into 1.495 %, rounded once to "1.00". Rounding in two steps,
    // 1.495 to 1.50 and then to 2, would show 2.00. The total then follows the 1 %: 198.00.
    dialog.selectDiscountType(1);
    QCOMPARE(dialog.discountInputController.value(), QStringLiteral("1.00"));
    QCOMPARE(money::round2DisplayFixed(dialog.dialogTotalAmount.value()), QStringLiteral("198.00"));
  }

  // A price that makes the total negative, or a sum too large to hold: the sale cannot be tendered.
  void badTotalIsRefused_data() {
    QTest::addColumn<QByteArray>("items");
    // Each row should make totalRefusal give the "total cannot be right" text.
    QTest::newRow("a negative price") << QByteArray(R"([{"item_code":"A","qty":1.0,"base_price_list_rate":-5.99}])");
    QTest::newRow("a price of 1e308 beside another line")
        << QByteArray(R"([{"item_code":"A","qty":1.0,"base_price_list_rate":1e308},{"item_code":"B","qty":1.0,"base_price_list_rate":2.0}])");
    QTest::newRow("lines too large to add up")
        << QByteArray(R"([{"item_code":"A","qty":1.0,"base_price_list_rate":9e16},{"item_code":"B","qty":1.0,"base_price_list_rate":9e16}])");
  }
  void badTotalIsRefused() {
    QFETCH(QByteArray, items);
    loadCart(Json{{"items", *json::parse(items)}});
    settle();
    const std::optional<QString> why = sale().totalRefusal();
    QVERIFY(why.has_value());
    QVERIFY2(why->startsWith(QStringLiteral("This sale's total cannot be right: ")), qPrintable(*why));
    // A normal cart afterwards clears the refusal, so it follows the current lines and does not
    // stay once set.
    loadCart(parse(R"({"items":[{"item_code":"A","qty":1.0,"base_price_list_rate":5.99}]})"));
    settle();
    QVERIFY(!sale().totalRefusal().has_value());
  }

  void overlappingRunsNewestWins() {
    loadCart(parse(R"({"items":[{"item_code":"A","qty":1.0,"base_price_list_rate":10.0}]})"));
    settle();
    m_office.clearOverrides();
    m_office.clearJournal();
    // The first tax request answers late with an old figure; every later one at once.
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array({1.0})), 800, 1));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(taxReply(Json::array({2.0}))));
    sale().refreshallAmounts(QStringLiteral("first"));
    // The QTRY waits until the first request has gone out, so the second run starts while the
    // first is still waiting.
    QTRY_COMPARE_WITH_TIMEOUT(m_office.journal("INVOICE").size(), size_t(1), 5000);
    sale().refreshallAmounts(QStringLiteral("second"));
    settle();
    QCOMPARE(m_office.journal("INVOICE").size(), size_t(2));
    // The late 1.00 from the older run is never applied: tax is 2.00, and 10.00 + 2.00 = 12.00.
    QCOMPARE(c(doc().total_taxes_and_charges.value()), c(2.0));
    QCOMPARE(c(sale().pricing().totalTax), c(2.0));
    QCOMPARE(c(doc().grand_total.value()), c(12.0));
  }

  void queuedRunsStartAfterTheCallerAndCoalesce() {
    loadCart(parse(R"({"items":[{"item_code":"A","qty":1.0,"base_price_list_rate":10.0}]})"));
    settle();
    m_office.clearJournal();
    // Three refreshes in a row before anything is sent lead to a single promotions request once
    // the caller's code has finished.
    sale().refreshallAmounts();
    sale().refreshallAmounts();
    sale().refreshallAmounts();
    QVERIFY(m_office.journal("PROMOTIONS").empty()); // nothing sent before the caller's code ends
    settle();
    QCOMPARE(m_office.journal("PROMOTIONS").size(), size_t(1));
  }

  void emptyCartSendsNothing() {
    // A stored cart with no lines but a 3.00 discount.
    loadCart(parse(R"({"discount_amount":3.0,"items":[]})"));
    settle();
    m_office.clearJournal();
    sale().refreshallAmounts();
    settle();
    // With no lines, neither pricing call is made, and the stored discount goes to 0 with the
    // totals.
    QVERIFY(m_office.journal("PROMOTIONS").empty());
    QVERIFY(m_office.journal("INVOICE").empty());
    QCOMPARE(doc().base_total.value(), 0.0);
    QCOMPARE(doc().grand_total.value(), 0.0);
    QCOMPARE(doc().discount_amount.value(), 0.0);
  }

  // ------------------------------------------------------------------ offline tax

  void taxTablesRefreshedFromTheBackOffice() {
    ProductStorageImp store = ProductStorageImp::init();
    // The tables are emptied first, so non-empty tables after the load show they came from the
    // back office.
    store.saveTaxDetails(Json::array());
    store.saveTaxAssignmentList(Json::array());
    TaxHiveStorage hive = QCoro::waitFor(TaxHiveStorage::init());
    QCoro::waitFor(hive.loadAllTaxRelatedDataFromApi(nullptr));
    QVERIFY(!store.getTaxDetails().empty());
    QVERIFY(!store.getTaxAssignmentList().empty());
    // Stored in the records' own form, readable again.
    QCOMPARE(size_t(TaxModal::listFromJson(store.getTaxDetails()).size()), store.getTaxDetails().size());
    const auto sent = m_office.journal("SETTING");
    // The load asks the settings service with "limit=10000".
    QVERIFY(std::any_of(sent.begin(), sent.end(), [](const Json &e) { return e["query"] == "limit=10000"; }));

    // A failing table leaves what is stored as it was.
    const Json before = store.getTaxAssignmentList();
    RouteOverride failing;
    failing.status = 500;
    failing.json = Json{{"message", "down"}};
    // Only the assignments route fails. The assignments already stored are kept, not emptied.
    m_office.setOverride("SETTING", "GET", "tax-assignments", failing);
    QCoro::waitFor(hive.loadAllTaxRelatedDataFromApi(nullptr));
    QCOMPARE(store.getTaxAssignmentList(), before);
  }

  void offlineTaxFromTheStoredTables() {
    ProductStorageImp store = ProductStorageImp::init();
    storeTaxTables();
    auto tax = [](const char *id, int value) { return taxDefinition(id, value); };

    setOffline(true);
    // A at 2.50, B at 12.50 and C at 20.50, taxed offline from the stored tables.
    loadCart(parse(R"({"items":[{"item_code":"A","qty":1.0,"base_price_list_rate":2.5},
      {"item_code":"B","qty":1.0,"base_price_list_rate":12.5},{"item_code":"C","qty":1.0,"base_price_list_rate":20.5}]})"));
    m_office.clearJournal();
    sale().refreshallAmounts();
    settle();
    QVERIFY(m_office.journal("INVOICE").empty());
    QCOMPARE(sale().pricing().taxRows.size(), 3);
    // Each row is rounded on its own: 1 % of 2.50 is 0.025, giving 0.03; 13 % of 12.50 is 1.625,
    // giving 1.63; 5 % of 20.50 is 1.025, giving 1.03. Their sum is 2.69.
    QCOMPARE(c(money::toDouble(sale().pricing().taxRows[0].amount)), c(0.03));
    QCOMPARE(c(money::toDouble(sale().pricing().taxRows[1].amount)), c(1.63));
    QCOMPARE(c(money::toDouble(sale().pricing().taxRows[2].amount)), c(1.03));
    QCOMPARE(c(doc().total_taxes_and_charges.value()), c(2.69));
    QCOMPARE(c(doc().grand_total.value()), c(35.5 + 2.69));

    // An unreadable stored table: no line's tax can be worked out here, and the sale says so instead of $0.
    store.saveTaxDetails(Json::array({tax("P1", 1), Json{{"id", "bad"}}}));
    sale().refreshallAmounts();
    settle();
    QVERIFY(sale().pricing().taxRows.isEmpty());
    QCOMPARE(c(doc().total_taxes_and_charges.value()), 0);
    QCOMPARE(sale().totalRefusal(), std::optional<QString>(QStringLiteral("Tax for A, B, C could not be worked out on this terminal")));
  }
};

// Runs the suite with a QCoreApplication and no widgets, which is all the controllers and the back
// office need here.
QTEST_GUILESS_MAIN(TestCartSale)
#include "test_cart_sale.moc"
