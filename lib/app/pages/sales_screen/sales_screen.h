#pragma once
// The Sales page: the local catalogue as a list of product cards that grows twelve at a time as the cashier
// scrolls, with the search field, one tab per item group, the sort and stock menu, the scanner toggle and
// the cart button; the cart panel stands to its right. While a synchronisation runs the list area shows its
// progress. The pane is shown only to users with "POS_CREATE_SALES_ORDER".
//
// The list's model, its filters and the group tabs live in ProductGridController, so they outlast the page;
// this screen decides when the list starts over and which group applies. The cards are drawn by one delegate
// over the model, which reads pages from the indexed catalogue as the view scrolls, so no widget is made per
// item. The product details panel's state is ProductDetailsController's. A new search text, group, sort or stock filter starts the
// list at its first row, scrolled to the top. Scanned codes go to ProductController one at a time.
#include "app/model/items_model/main_item_data.h"
#include "app/pages/sales_screen/cart/cart_widget.h"
#include "app/pages/sales_screen/product_grid.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>
#include <functional>

class BarcodeScannerToggle;
class CartPanelController;
class PermissionWrapper;
class ProductController;
class ProductDetailsController;
class ProductGridController;
class ProductSyncManager;
class SalesController;
class QMenu;
class QVBoxLayout;

class SalesScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kPermission = "POS_CREATE_SALES_ORDER";

  // `sync` nullptr: the registered ProductSyncManager.
  explicit SalesScreen(ProductSyncManager *sync = nullptr, QWidget *parent = nullptr);
  ~SalesScreen() override;

  // The product details panel, made by its owner: given the item code and the close action.
  using DetailsPanelFactory = std::function<QWidget *(const QString &itemCode, std::function<void()> close)>;
  static void setDetailsPanelFactory(DetailsPanelFactory factory);
  // The cart panel, made by its owner (CartWidget when none is registered).
  using CartPanelFactory = std::function<QWidget *(QWidget *parent)>;
  static void setCartPanelFactory(CartPanelFactory factory);

  // syncing fraction: fetched / total when total >= 1, capped at 1; 0 otherwise.
  static double calculateProgress(int fetched, int total);

  // --- what the cashier sees and uses (tests drive these) ---
  PermissionWrapper *permissionWrapper() const { return m_gate; }
  QLineEdit *searchField() const { return m_search; }
  QToolButton *groupChip() const { return m_chip; }
  BarcodeScannerToggle *scannerToggle() const { return m_scanner; }
  CartLimitToggleWidget *cartButton() const { return m_cartButton; }
  QTabBar *groupTabs() const { return m_tabs; }
  // The line that says the groups could not be refreshed (hidden otherwise).
  QLabel *groupsNotice() const { return m_groupsNotice; }
  QToolButton *sortButton() const { return m_sortButton; }
  QMenu *sortMenu() const { return m_sortMenu; }
  ProductGridView *listArea() const { return m_grid; }
  ProductListModel *listModel() const { return m_model; }
  QLabel *syncLabel() const { return m_syncLabel; }
  QProgressBar *syncBar() const { return m_syncBar; }
  QLabel *syncCountLabel() const { return m_syncCount; }
  QLabel *emptyLabel() const { return m_empty; }
  // "No products match "<text>"" while a search finds nothing.
  QLabel *noMatchLabel() const { return m_noMatch; }
  QLabel *lookupLabel() const { return m_lookup; }
  QStackedWidget *listStack() const { return m_stack; }
  QWidget *detailsPanel() const { return m_details; }
  QWidget *cartPanel() const { return m_cart; }
  bool firstLoadDone() const { return m_firstLoadDone; }

  // Algorithms of the list, also run by the widgets above.
  // The next page when the list is scrolled to its end (the view also asks for it by itself).
  void getNextData();
  // A tap on the card of `row`: the item goes to the cart (or the batch dialog opens).
  void tapCard(int row);
  void onTabTapped(int index);
  void onSearchChanged(const QString &text);
  void onSearchSubmitted();
  void removeGroupChip();
  void clearAndFetchItems(bool ignoreItemGroup = false);
  void onSortChanged();
  void openDetails(const QString &itemCode);
  void closeDetails();
  void handleScannedCode(const QString &code);

Q_SIGNALS:
  void firstLoadFinished();
  void listRebuilt();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *buildPane();
  QWidget *buildProductArea(QWidget *pane);
  QWidget *buildTopBar();
  QLabel *buildLookupLabel();
  void buildGroupTabs();
  QWidget *buildListSection();
  QToolButton *buildSortButton();
  QStackedWidget *buildListStack();
  QWidget *buildSyncPage();
  void firstDisplay();
  // The list from its first page with `group` (none: every group) and, when given, `search`.
  void restartList(std::optional<QString> group, std::optional<QString> search = std::nullopt);
  void rebuildTabs();
  void syncChip();
  void onSearchCleared();
  void refreshListArea();
  void refreshPanels();

  SalesController *m_sale = nullptr;
  ProductGridController *m_gridState = nullptr;
  ProductDetailsController *m_detailsState = nullptr;
  CartPanelController *m_cartPanel = nullptr;
  ProductController *m_product = nullptr;
  ProductSyncManager *m_sync = nullptr;
  bool m_firstLoadDone = false;
  bool m_rebuildingTabs = false;

  PermissionWrapper *m_gate = nullptr;
  QWidget *m_topBar = nullptr;
  QLineEdit *m_search = nullptr;
  QToolButton *m_chip = nullptr;
  BarcodeScannerToggle *m_scanner = nullptr;
  CartLimitToggleWidget *m_cartButton = nullptr;
  QTabBar *m_tabs = nullptr;
  QLabel *m_groupsNotice = nullptr;
  QWidget *m_listSection = nullptr;
  QToolButton *m_sortButton = nullptr;
  QMenu *m_sortMenu = nullptr;
  QStackedWidget *m_stack = nullptr;
  QWidget *m_syncPage = nullptr;
  QLabel *m_syncLabel = nullptr;
  QProgressBar *m_syncBar = nullptr;
  QLabel *m_syncCount = nullptr;
  QLabel *m_empty = nullptr;
  QLabel *m_noMatch = nullptr;
  QLabel *m_lookup = nullptr; // the scanned codes being looked up on the back office
  ProductGridView *m_grid = nullptr;
  ProductListModel *m_model = nullptr;
  QWidget *m_productArea = nullptr;
  QVBoxLayout *m_productLayout = nullptr;
  QPointer<QWidget> m_details;
  QWidget *m_cart = nullptr;
};
