#pragma once
// The sale in progress: the local cart document and its lines, the named carts, the sale's customer, its
// discounts and reward, and its totals (promotions, discounts, tax, deposits, reward).
//
// Every change of the lines starts a totals run without waiting for it. A run is queued behind the caller's
// synchronous code, waits on the back office twice (promotions, tax: see cart_pricing.h), and only the newest
// run writes its totals; `waitForTotals` lets checkout wait until no run is pending.
#include "app/controller/sales_controller/cart_pricing.h"
#include "app/model/cart_model/sale_figures.h"
#include "app/model/cart_model/total_cart_data.h"
#include "app/model/customer/customer_values.h"
#include "app/model/customer/get_customer_data.h"
#include "app/model/items_model/main_item_data.h"
#include "app/model/kept_value.h"
#include "core/observable.h"
#include "core/sale/cart/cart_totals.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <optional>

class SalesController : public QObject {
  Q_OBJECT
public:
  explicit SalesController(QObject *parent = nullptr);

  // --- cart --------------------------------------------------------------------------------------------
  Rx<GetAllCartDataModel> activeCartData;
  // After getCartData it shares the document of activeCartData; the cart discount is read from it.
  Rx<GetAllCartDataModel> storedCartData;
  Rx<QList<ProductItem>> activeCartItems;
  Rx<QList<MainItemData>> scannedItems;
  double latestSetMrp = 0;
  Rx<QString> quantityController{QStringLiteral("1")};

  // --- named carts (memory only; the system has the one cart "Default") ----------------------------------
  Rx<QStringList> cartNames{QStringList{QStringLiteral("Default")}};
  Rx<int> activeCartIndex{0};
  QList<QList<ProductItem>> cartLineLists{QList<ProductItem>()};

  // --- customer, cart discount, reward -------------------------------------------------------------------
  Rx<std::optional<GetCustomerData>> selectedCustomer;
  Rx<QString> selectedCustomerName;
  Rx<QString> selectedCustomerTier;
  Rx<bool> isGuestCustomer{true};
  Rx<bool> isDiscountPercent{false}; // the cart discount is its percentage, not its amount
  Rx<QString> discountNotesController;
  Rx<std::optional<RewardRecord>> appliedReward;
  Rx<double> rewardValue{0.0};
  Rx<QString> rewardType; // "%": rewardValue is a percentage
  Rx<double> rewardDiscount{0.0};

  // --- cart lifecycle ------------------------------------------------------------------------------------
  // Reads the stored cart into activeCartData and rebuilds the lines. Throws when the stored cart is
  // unreadable (the records held before stay as they were).
  QCoro::Task<void> getCartData(QObject *context = nullptr);
  // A new cart document whose only line is one unit of `item` at `price`; replaces the stored one.
  // `priceLabel`: the line is a price label's line (ProductItem::price_label).
  QCoro::Task<void> createCart(QObject *context, MainItemData item, double price,
                               std::optional<QString> priceLabel = std::nullopt);
  // Writes the lines (plus a new line of one unit of `added` at `price`) into the stored document and reloads.
  // Throws when there is no cart document.
  QCoro::Task<void> updateCart(QObject *context, std::optional<MainItemData> added = std::nullopt, double price = 0,
                               std::optional<QString> priceLabel = std::nullopt);
  // New lines for the document and the live cart (the discount dialog's writes); no totals run is started.
  void setLines(QList<ProductItem> lines);
  // The full line map for the line map `given` (see cart_document::lineMap) from the scanned items and the cart.
  KeptValue formatCartItem(const KeptValue &given) const;
  // Raise / lower the quantity of the document's line by one. Throw when the line is not in the document.
  QCoro::Task<void> incrementCart(ProductItem line);
  void decrementCart(ProductItem line);
  // Stores an empty document and drops the live one.
  QCoro::Task<void> deleteCArt(QObject *context = nullptr);
  // After a sale: no lines (in memory and in the stored document), no discounts or reward.
  void clearCartData();
  void saveCartInList();
  // Each says whether the sale took the change (a paid cart's refuses it, with the notice that says why).
  bool clearSelectedCustomer();
  // The pick dialog's choice: session keys, the document and the observables; the reward is cleared.
  bool selectCustomer(const GetCustomerData &customer);
  void clearDiscountsAndRewards();
  // The loyalty panel's reward: the record, its discount type and its discount amount (0 when it does not read
  // as a number); the totals follow. A copy: the panel that hands it in is rebuilt when it is applied.
  // False when a paid cart refused it.
  bool applyReward(RewardRecord reward);
  // No reward: the four reward values go back to their start; the totals follow.
  void removeReward();
  // Sign-out: the sale in memory (document, lines, named-cart lists, scanned items, customer, discount,
  // reward, tax and promotion values) goes back to its initial state, and a totals run still waiting on the
  // back office writes nothing. The session keys are left to the sign-out's own clearing.
  void onSignOut();

  // --- add-to-cart and quantity buttons ------------------------------------------------------------------
  // The cart's weight from its lines at this moment: sum of total_weight x qty, to the cent.
  double cartWeight() const;
  // Adds one unit of a catalogue item at `price` (new cart, raised line or new line). Refused with the
  // overweight dialog when it would pass the limit. True when added. With `priceLabel` (the scanned label's
  // code) the unit is always a new line of its own at that price, and no later add raises it.
  QCoro::Task<bool> addItemToCart(QObject *context, MainItemData item, double price,
                                  std::optional<QString> priceLabel = std::nullopt);
  // The plus button of a cart line (named by ProductItem::lineKey: the item code of an ordinary line);
  // refused with the overweight dialog past the limit, and for a price label's line (one label, one
  // package); a tap while the line's previous change runs does nothing. True when raised.
  QCoro::Task<bool> increaseLineQuantity(QObject *context, QString lineKey);
  // The minus button: lowers by one, or removes the line at quantity 1 or less (the cart when it is the
  // only line).
  QCoro::Task<void> decreaseLineQuantity(QObject *context, QString lineKey);
  QCoro::Task<void> removeLine(QObject *context, QString lineKey);

  // --- totals --------------------------------------------------------------------------------------------
  // Queues a totals run behind the caller's synchronous code; returns at once.
  void refreshallAmounts(const QString &reason = QString());
  QCoro::Task<void> waitForTotals() { return m_pricing->settled(); }
  bool totalsPending() const { return m_pricing->pending(); }
  // The back office's answers of the runs (tax rows, promotions, where the tax came from).
  const CartPricing &pricing() const { return *m_pricing; }
  QString taxNote() const { return m_pricing->taxNote(); }
  // What the cart summary and the checkout say under the tax: the tax note and, when the promotions could
  // not be checked, the promotions note, one a line.
  QString pricingNote() const;
  // The figures of the last totals run, in cents.
  const sale::CartTotals &totals() const { return m_totals; }
  // Why this sale cannot be tendered or posted ("This sale's total cannot be right: ...", or the tax of its
  // lines could not be worked out); none when it can.
  std::optional<QString> totalRefusal() const;
  // The tax of the lines could not be worked out: the sale waits for the back office or for the line to go.
  bool taxUnknown() const;
  // The cart is a sale that already took money (a card kept with its cart): what is paid and what is left, for
  // the cart panel ("Paid: Debit $7.41 (card ending 9876). Left to pay: $42.81. ..."); empty otherwise.
  QString paidNote() const;
  // The Logout entry's question: when the cart is a sale holding money it says what is paid, what is left and
  // what becomes of the sale ("This cart is a sale already paid by card (Debit $4.00); $3.41 is left to pay.
  // Logging out keeps the sale on the Invoice page, which offers ..."); otherwise "Are you sure you want to Log
  // out?".
  QString logoutQuestion() const;
  // The trash button's question, the same for clearing the cart ("... Clearing the cart keeps the sale on the
  // Invoice page, which offers ... Clear the cart?"); otherwise "Are you sure you want to clear the cart?".
  QString clearCartQuestion() const;
  // Refuses (with a notice saying why and what to do) a change of the lines, customer or reward of a cart whose
  // sale already took money. True when refused.
  bool refusePaidCartChange() const;
  // What the cart panel and the checkout show (see sale_figures.h).
  SaleFigures figures() const;
  sale::LineFigures lineFigures(const ProductItem &line) const;

Q_SIGNALS:
  // The document, its lines or the totals changed.
  void changed();
  // totalsPending() changed: a run began while none was pending, or the last one ended.
  void totalsPendingChanged();

private:
  QCoro::Task<void> runTotals(quint64 run);
  sale::CartTotalsInput totalsInput() const;
  void applyTotals();
  void failTotals(const char *why);
  void stepQuantity(ProductItem line, int step);
  bool setCustomer(const std::optional<GetCustomerData> &customer);
  void updateNetWeight();
  void clearReward();
  void notifyCart();
  // True (the overweight dialog shown) when `extra` grams more would pass the legal limit.
  bool refuseOverweight(const money::Decimal &extra) const;
  TotalCartData *document() const;

  CartPricing *m_pricing = nullptr;
  sale::CartTotals m_totals;
  QString m_totalsError;
  QSet<QString> m_busyLines;
  // Weight of items being added whose line is not in the lines yet, in grams.
  money::Decimal m_pendingAddWeight;
};
