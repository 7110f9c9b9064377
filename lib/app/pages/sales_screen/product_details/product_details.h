#pragma once
// The product details panel of the sales screen: one item as the back office describes it (brand, name,
// strain, CHC and THC ranges, terpenes, code, weights, stock), a quantity control or the read-only quantity,
// the Add to Cart button, the description, and the Specifications / Availability / Notes tabs.
//
// Use:
//   auto *panel = new ProductDetailsPanel(closeAction);   // the close action brings the product list back
//   panel->showItem(itemCode);                            // fetches and shows the item
// Each showItem clears what was shown and fetches anew; a reply for an earlier showItem is dropped, so the
// panel never shows (nor adds to the cart) another item than the last one asked for.
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>

class CartLimitToggleWidget;
class CartQtyBtn;
class CashController;
class ProductDetailsController;
class ProductItemWrapper;
class SalesController;
class Specifications;
class Availability;
class Notes;
class QHBoxLayout;
class QVBoxLayout;

class ProductDetailsPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr int kRefreshMs = 1000;

  // `close` runs when the cashier goes back to the product list (and after the cart button was tapped).
  // `sale` / `details` nullptr: the registered controllers.
  explicit ProductDetailsPanel(std::function<void()> close, SalesController *sale = nullptr,
                               ProductDetailsController *details = nullptr, QWidget *parent = nullptr);
  ~ProductDetailsPanel() override;

  // Shows `itemCode`: clears the panel and fetches the item's detail (not awaited).
  void showItem(const QString &itemCode);
  // The fetch of showItem, awaitable (tests). True when the item is shown.
  QCoro::Task<bool> fetchProductDetails();
  // The notes save handed to the Notes tab.
  QCoro::Task<void> saveNotes(QString text);

  // --- what the cashier sees and uses (tests drive these) ---
  QToolButton *backButton() const { return m_back; }
  CartLimitToggleWidget *cartButton() const { return m_cart; }
  QToolButton *menuButton() const { return m_menu; }
  QLabel *statusLabel() const { return m_status; }
  QLabel *brandLabel() const { return m_brand; }
  QLabel *nameLabel() const { return m_name; }
  QLabel *typeLabel() const { return m_type; }
  QLabel *chcLabel() const { return m_chc; }
  QLabel *thcLabel() const { return m_thc; }
  QLabel *terpeneLabel() const { return m_terpene; }
  QLabel *itemCodeLabel() const { return m_code; }
  QLabel *netWeightLabel() const { return m_net; }
  QLabel *equivalentLabel() const { return m_equivalent; }
  QLabel *outOfStockLabel() const { return m_outOfStock; }
  QWidget *stockBox() const { return m_stockBox; }
  CartQtyBtn *quantityControl() const { return m_qtyControl; }
  QLineEdit *quantityField() const { return m_qtyField; }
  QWidget *addToCartButton() const { return m_addButton; }
  ProductItemWrapper *addToCartWrapper() const { return m_addWrapper; }
  QLabel *descriptionLabel() const { return m_description; }
  QList<QToolButton *> tabButtons() const { return m_tabButtons; }
  QStackedWidget *tabPages() const { return m_pages; }
  Specifications *specifications() const { return m_specifications; }
  Availability *availability() const { return m_availability; }
  Notes *notes() const { return m_notes; }
  int refreshCount() const { return m_refreshCount; }

  // Redraws the values from the controllers (also every second, so cart changes appear).
  void refresh();
  // The favourite / product request menu.
  void openMenu();

private:
  QHBoxLayout *buildTopBar();
  QHBoxLayout *buildTitle();
  void buildFacts(QVBoxLayout *column);
  void buildStock(QVBoxLayout *column);
  void buildDescription(QVBoxLayout *column);
  void buildTabs(QVBoxLayout *column);
  void followControllers();
  void refreshTabs();
  void refreshAddButton();
  void refreshCartLine();

  std::function<void()> m_close;
  QPointer<SalesController> m_sale;
  QPointer<ProductDetailsController> m_details;
  QTimer m_timer;
  int m_refreshCount = 0;

  QToolButton *m_back = nullptr;
  CartLimitToggleWidget *m_cart = nullptr;
  QToolButton *m_menu = nullptr;
  QLabel *m_status = nullptr;
  QWidget *m_read = nullptr;
  QLabel *m_brand = nullptr;
  QLabel *m_name = nullptr;
  QLabel *m_type = nullptr;
  QLabel *m_chc = nullptr;
  QLabel *m_thc = nullptr;
  QLabel *m_terpene = nullptr;
  QLabel *m_code = nullptr;
  QLabel *m_net = nullptr;
  QLabel *m_equivalent = nullptr;
  QLabel *m_outOfStock = nullptr;
  QWidget *m_stockBox = nullptr;
  QStackedWidget *m_qtyStack = nullptr;
  CartQtyBtn *m_qtyControl = nullptr;
  QLineEdit *m_qtyField = nullptr;
  QWidget *m_addSlot = nullptr;
  QWidget *m_addButton = nullptr;
  ProductItemWrapper *m_addWrapper = nullptr;
  QLabel *m_description = nullptr;
  QList<QToolButton *> m_tabButtons;
  QStackedWidget *m_pages = nullptr;
  Specifications *m_specifications = nullptr;
  Availability *m_availability = nullptr;
  Notes *m_notes = nullptr;
};

// Makes the sales screen open this panel for its details action (call once from the route registration).
void registerProductDetailsPanel();
