/*
 * Builds the Sales page's widgets once in the constructor, then keeps them in step with observable
 * state held by the grid, details, cart-panel, product and sync controllers. Each observable's
 * changed signal re-runs rebuildTabs, refreshPanels or refreshListArea, which decide what is
 * visible and which list-area page shows. Every change of group, search, sort or stock filter is
 * written into the model's Filters, scrolls the grid to the top and emits listRebuilt. When the
 * permission gate refuses, the constructor nulls the pointers that the list and refresh methods
 * test and returns before connecting anything. The first list load runs once, after the first
 * frame, and each finished synchronisation starts the list over.
 */
#include "app/pages/sales_screen/sales_screen.h"
#include "core/shown_text.h"
#include "core/log.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/components/app_style.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/sales_controller/cart_panel_controller.h"
#include "app/controller/sales_controller/product_details_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/pages/sales_screen/cart/cart_widget.h"
#include "app/pages/sales_screen/components/product_item_wrapper.h"
#include "app/widget/barcode_scanner_toggle.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "core/task.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A function-local static, so every SalesScreen shares one factory and it is built on first use;
// an empty factory means fallbackDetails is used.
SalesScreen::DetailsPanelFactory &detailsFactory() {
  static SalesScreen::DetailsPanelFactory f;
  return f;
}
// Read only in buildPane, so a factory set later affects only screens built afterwards.
SalesScreen::CartPanelFactory &cartFactory() {
  static SalesScreen::CartPanelFactory f;
  return f;
}

// References to the model's own constants: the menu action's text is the very value stored in
// Filters::sort, so the two compare equal.
const QString &kLowToHigh = ProductListModel::kPriceLowToHigh;
const QString &kHighToLow = ProductListModel::kPriceHighToLow;
// These labels double as keys: onSortChanged matches the ticked actions' text against them.
const QString kInStock = QStringLiteral("In Stock");
const QString kOutOfStock = QStringLiteral("Out Of Stock");

// Plain text, so a product or group name containing markup is shown literally; the object name is
// optional.
QLabel *salesLabel(const QString &text, QWidget *parent, const char *name = nullptr) {
  auto *l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  if (name) l->setObjectName(QLatin1String(name));
  return l;
}

// The group names behind the tabs, "All Items" first.
QStringList groupNames(const QList<ItemGroupData> &groups) {
  QStringList names;
  // A group without a name still gets an entry, so tab index and group index stay aligned.
  for (const ItemGroupData &g : groups) names << g.name.value_or(QString());
  return names;
}

// A plain stand-in for the details panel until its owner registers one: the item code and a close button.
QWidget *fallbackDetails(const QString &itemCode, std::function<void()> close) {
  // Made without a parent; refreshPanels reparents it into the product area.
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("ProductDetailsPlaceholder"));
  auto *l = new QVBoxLayout(w);
  l->addWidget(salesLabel(itemCode, w, "detailItemCode"));
  auto *b = new QPushButton(QObject::tr("Close"), w);
  b->setObjectName(QStringLiteral("closeDetails"));
  QObject::connect(b, &QPushButton::clicked, w, [close] { close(); });
  l->addWidget(b);
  l->addStretch(1);
  return w;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Sales screen

void SalesScreen::setDetailsPanelFactory(DetailsPanelFactory factory) { detailsFactory() = std::move(factory); }
// Only screens built after this call use the factory, since buildPane reads it once.
void SalesScreen::setCartPanelFactory(CartPanelFactory factory) { cartFactory() = std::move(factory); }

// Worked numbers: fetched 250 of 1000 gives 0.25; fetched 1200 of 1000 is capped to 1.0; a total
// of 0 returns 0 instead of dividing by zero.
double SalesScreen::calculateProgress(int fetched, int total) {
  if (total < 1) return 0.0;
  return std::min(1.0, double(fetched) / double(total));
}

SalesScreen::SalesScreen(ProductSyncManager *sync, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SalesScreen"));
  m_sale = Get::find<SalesController>();
  m_gridState = Get::find<ProductGridController>();
  m_detailsState = Get::find<ProductDetailsController>();
  m_cartPanel = Get::find<CartPanelController>();
  m_product = Get::find<ProductController>();
  // A null `sync` falls back to the shared instance.
  m_sync = sync ? sync : &ProductSyncManager::instance();

  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget *pane = buildPane();
  // The whole pane goes under the wrapper, which checks kPermission.
  m_gate = new PermissionWrapper(pane, true, QString::fromLatin1(kPermission), nullptr, this);
  layout->addWidget(m_gate);
  // The denied path connects nothing, so no observable can later call a refresh method on the
  // missing views.
  if (!m_gate->isAllowed()) {
    // The pane and every view in it are gone; only "No Permission" shows.
    m_search = nullptr;
    m_chip = m_sortButton = nullptr;
    m_cartButton = nullptr;
    m_scanner = nullptr;
    m_tabs = nullptr;
    m_groupsNotice = nullptr;
    m_sortMenu = nullptr;
    m_stack = nullptr;
    m_grid = nullptr;
    m_model = nullptr;
    m_cart = nullptr;
    m_syncLabel = m_syncCount = m_empty = m_noMatch = nullptr;
    m_syncBar = nullptr;
    return;
  }

  connect(m_gridState, &ProductGridController::searchCleared, this, &SalesScreen::onSearchCleared);
  connect(&m_gridState->itemGroups, &ObservableBase::changed, this, &SalesScreen::rebuildTabs);
  connect(&m_gridState->itemGroupsNotice, &ObservableBase::changed, this, &SalesScreen::refreshPanels);
  // The tab bar is moved only when it differs from the stored index; the chip is re-synced on
  // every change, since its text names the selected group.
  connect(&m_gridState->selectedGroupTab, &ObservableBase::changed, this, [this] {
    if (m_tabs && m_tabs->currentIndex() != m_gridState->selectedGroupTab.value()) {
      m_rebuildingTabs = true;
      m_tabs->setCurrentIndex(m_gridState->selectedGroupTab.value());
      m_rebuildingTabs = false;
    }
    syncChip();
  });
  connect(&m_detailsState->isProductDetailsOpen, &ObservableBase::changed, this, &SalesScreen::refreshPanels);
  connect(&m_cartPanel->isCartPanelOpen, &ObservableBase::changed, this, &SalesScreen::refreshPanels);
  // All three sync values feed refreshListArea, so the progress page redraws on every count
  // change.
  for (ObservableBase *o : std::initializer_list<ObservableBase *>{&m_sync->isSyncing, &m_sync->fetchedCount,
                                                                   &m_sync->totalCount})
    connect(o, &ObservableBase::changed, this, &SalesScreen::refreshListArea);
  // A finished synchronisation wrote a new catalogue: the list starts over from it.
  connect(&m_sync->isSyncing, &ObservableBase::changed, this, [this] {
    // Acts only on the change to "not syncing", and only after firstDisplay, which makes the first
    // load itself.
    if (!m_sync->isSyncing.value() && m_firstLoadDone) restartList(m_gridState->selectedGroupName());
  });

  // Brings the views to the current shared state before any signal arrives.
  rebuildTabs();
  refreshListArea();
  refreshPanels();
  // After the first frame: the list starts over and the scanner takes the keyboard.
  QTimer::singleShot(0, this, &SalesScreen::firstDisplay);
}

// Every child widget has a Qt parent, so nothing needs freeing here.
SalesScreen::~SalesScreen() = default;

QWidget *SalesScreen::buildPane() {
  auto *pane = new QWidget;
  pane->setObjectName(QStringLiteral("salesPane"));
  auto *row = new QHBoxLayout(pane);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Stretch 2 against the cart's 1: the products take two thirds of the width.
  row->addWidget(buildProductArea(pane), 2);
  if (cartFactory()) m_cart = cartFactory()(pane);
  // A factory that returns nullptr also falls back to CartWidget.
  if (!m_cart) m_cart = new CartWidget(pane);
  row->addWidget(m_cart, 1);
  return pane;
}

// The products' side: the top bar, the group tabs, then the title with the sort menu and the list area.
QWidget *SalesScreen::buildProductArea(QWidget *pane) {
  // m_productArea and m_productLayout must exist before the sections below, which parent into the
  // area and add themselves to its layout.
  m_productArea = new QWidget(pane);
  m_productLayout = new QVBoxLayout(m_productArea);
  m_productLayout->setContentsMargins(16, 12, 16, 0);
  m_productLayout->setSpacing(10);
  m_productLayout->addWidget(buildTopBar());
  buildGroupTabs();
  m_productLayout->addWidget(buildListSection(), 1);
  return m_productArea;
}

// Top bar: search (with the group chip), "Scan :", the scanner toggle, the cart button.
QWidget *SalesScreen::buildTopBar() {
  m_topBar = new QWidget(m_productArea);
  auto *top = new QHBoxLayout(m_topBar);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(10);
  m_search = new QLineEdit(m_topBar);
  m_search->setObjectName(QStringLiteral("searchField"));
  m_search->setPlaceholderText(QStringLiteral("Search..."));
  m_search->setClearButtonEnabled(true);
  // The field starts from the model's stored search; textChanged is connected afterwards, so
  // filling it does not restart the list.
  m_search->setText(m_gridState->model()->filters().search);
  // Lets eventFilter switch the scanner off while the field has focus.
  m_search->installEventFilter(this);
  connect(m_search, &QLineEdit::textChanged, this, &SalesScreen::onSearchChanged);
  connect(m_search, &QLineEdit::returnPressed, this, &SalesScreen::onSearchSubmitted);
  m_chip = new QToolButton(m_topBar);
  m_chip->setObjectName(QStringLiteral("groupChip"));
  m_chip->setFocusPolicy(Qt::NoFocus);
  m_chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(m_chip, &QToolButton::clicked, this, &SalesScreen::removeGroupChip);
  top->addWidget(m_search, 1);
  top->addWidget(m_chip);
  top->addSpacing(10);
  top->addWidget(salesLabel(QStringLiteral("Scan :"), m_topBar));
  // Starts from the switch's state (on when there is no switch controller); followSwitch keeps it
  // in step afterwards.
  m_scanner = new BarcodeScannerToggle([this](const QString &code) { handleScannedCode(code); },
                                       switchController() ? switchController()->isSwitchOn.value() : true, m_topBar);
  m_scanner->setObjectName(QStringLiteral("scannerToggle"));
  m_scanner->setFixedWidth(60);
  if (SwitchController *s = switchController()) m_scanner->followSwitch(s);
  top->addWidget(m_scanner);
  top->addWidget(buildLookupLabel());
  // Drawn only while the cart panel is closed; a tap opens or closes it.
  m_cartButton = new CartLimitToggleWidget(false, true, false, {}, m_topBar);
  m_cartButton->setObjectName(QStringLiteral("cartButton"));
  top->addWidget(m_cartButton);
  top->addStretch(0);
  return m_topBar;
}

// The line naming the scanned codes being looked up on the back office (hidden while there are none).
QLabel *SalesScreen::buildLookupLabel() {
  // Hidden until codes arrive; with no ProductController it stays hidden.
  m_lookup = salesLabel(QString(), m_topBar, "scanLookupLabel");
  m_lookup->setStyleSheet(style::text(captionText()));
  m_lookup->hide();
  if (m_product) {
    // Example: codes A1 and B2 show "Asking the back office for A1, B2…"; an empty list hides the
    // line.
    auto showLookups = [this] {
      const QStringList codes = m_product->lookingUpCodes.value();
      m_lookup->setText(codes.isEmpty() ? QString()
                                        : QStringLiteral("Asking the back office for %1…").arg(codes.join(QStringLiteral(", "))));
      m_lookup->setVisible(!codes.isEmpty());
    };
    // The label is the receiver, so the connection ends when the label is destroyed.
    connect(&m_product->lookingUpCodes, &ObservableBase::changed, m_lookup, showLookups);
    showLookups();
  }
  return m_lookup;
}

// The group tabs, and the line said when the groups could not be read.
void SalesScreen::buildGroupTabs() {
  m_tabs = new QTabBar(m_productArea);
  m_tabs->setObjectName(QStringLiteral("groupTabs"));
  m_tabs->setExpanding(false);
  m_tabs->setUsesScrollButtons(true);
  m_tabs->setDrawBase(false);
  m_tabs->setFocusPolicy(Qt::NoFocus);
  // tabBarClicked fires only for clicks (index -1 when no tab is under the pointer), so
  // setCurrentIndex calls made by the code do not restart the list; the flag also drops clicks
  // during a rebuild.
  connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
    if (!m_rebuildingTabs && index >= 0) onTabTapped(index);
  });
  // Added straight to the product layout rather than returned, between the top bar and the list
  // section.
  m_productLayout->addWidget(m_tabs);
  m_groupsNotice = salesLabel(QString(), m_productArea, "groupsNotice");
  m_groupsNotice->setFont(appFont(13, 500));
  m_groupsNotice->setStyleSheet(style::text(warningText()));
  m_groupsNotice->hide();
  m_productLayout->addWidget(m_groupsNotice);
}

// "Product List" with the sort button, over the list area.
QWidget *SalesScreen::buildListSection() {
  m_listSection = new QWidget(m_productArea);
  auto *section = new QVBoxLayout(m_listSection);
  section->setContentsMargins(0, 0, 0, 0);
  auto *titleRow = new QHBoxLayout;
  auto *title = salesLabel(QStringLiteral("Product List"), m_listSection, "productListTitle");
  title->setFont(appFont(20, 700));
  titleRow->addWidget(title, 1);
  titleRow->addWidget(buildSortButton());
  section->addLayout(titleRow);
  section->addWidget(buildListStack(), 1);
  return m_listSection;
}

// The sort button and its menu: price low to high or high to low, in stock, out of stock.
QToolButton *SalesScreen::buildSortButton() {
  m_sortButton = new QToolButton(m_listSection);
  m_sortButton->setObjectName(QStringLiteral("sortButton"));
  m_sortButton->setText(tr("Sort"));
  m_sortButton->setPopupMode(QToolButton::InstantPopup);
  m_sortButton->setFocusPolicy(Qt::NoFocus);
  // The style's menu mark would be drawn over the last letter ("Sort." for "Sort"): the word stands alone.
  m_sortButton->setFont(appFont(14, 600));
  m_sortButton->setStyleSheet(style::sheet(QStringLiteral(
      "QToolButton { border: 1px solid @hairline; border-radius: 6px; padding: 4px 14px; color: @inkText;"
      " background: @pureWhite; } QToolButton::menu-indicator { image: none; width: 0px; }")));
  m_sortMenu = new QMenu(m_sortButton);
  m_sortMenu->setObjectName(QStringLiteral("sortMenu"));
  auto *choices = new QActionGroup(m_sortMenu);
  // ExclusiveOptional: at most one price order is ticked, and ticking it again unticks it, leaving
  // no sort.
  choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (const QString &label : {kLowToHigh, kHighToLow}) {
    QAction *a = m_sortMenu->addAction(label);
    a->setCheckable(true);
    // Each action's tick starts from the model's stored filters, which outlive the page.
    a->setChecked(m_gridState->model()->filters().sort == label);
    choices->addAction(a);
  }
  m_sortMenu->addSeparator();
  // The stock actions are outside the action group, so both can be ticked at once.
  for (const QString &label : {kInStock, kOutOfStock}) {
    QAction *a = m_sortMenu->addAction(label);
    a->setCheckable(true);
    const auto f = m_gridState->model()->filters();
    a->setChecked(label == kInStock ? f.inStock : f.outOfStock);
  }
  // Whichever action was triggered, the whole filter is rebuilt from every tick state.
  connect(m_sortMenu, &QMenu::triggered, this, [this](QAction *) { onSortChanged(); });
  m_sortButton->setMenu(m_sortMenu);
  return m_sortButton;
}

// The list area's pages: the synchronisation's progress, "No Product Found", the search that found nothing, the
// product grid.
QStackedWidget *SalesScreen::buildListStack() {
  // Pages are chosen by widget in refreshListArea, not by index, so their order here does not
  // matter.
  m_stack = new QStackedWidget(m_listSection);
  m_stack->setObjectName(QStringLiteral("listStack"));
  m_stack->addWidget(buildSyncPage());
  m_empty = salesLabel(QStringLiteral("No Product Found ,Sync all products"), m_stack, "emptyLabel");
  m_empty->setAlignment(Qt::AlignCenter);
  m_stack->addWidget(m_empty);
  m_noMatch = salesLabel(QString(), m_stack, "noMatchLabel");
  m_noMatch->setAlignment(Qt::AlignCenter);
  m_noMatch->setWordWrap(true);
  m_noMatch->setTextFormat(Qt::PlainText);
  m_stack->addWidget(m_noMatch);
  m_grid = new ProductGridView(m_stack);
  m_model = m_gridState->model();
  m_grid->setModel(m_model);
  connect(m_grid, &ProductGridView::cardTapped, this, &SalesScreen::tapCard);
  connect(m_grid, &ProductGridView::detailsRequested, this, [this](const QString &code) { openDetails(code); });
  // Forwards each loaded page as the screen's own listRebuilt signal.
  connect(m_model, &ProductListModel::pageLoaded, this, &SalesScreen::listRebuilt);
  // A search that finds nothing says so; the list comes back with the next rows.
  connect(m_model, &QAbstractItemModel::modelReset, this, &SalesScreen::refreshListArea);
  connect(m_model, &QAbstractItemModel::rowsInserted, this, &SalesScreen::refreshListArea);
  m_stack->addWidget(m_grid);
  return m_stack;
}

// Syncing: spinner text, percentage, bar, counts.
QWidget *SalesScreen::buildSyncPage() {
  m_syncPage = new QWidget(m_stack);
  auto *sync = new QVBoxLayout(m_syncPage);
  sync->addStretch(1);
  m_syncLabel = salesLabel(QString(), m_syncPage, "syncLabel");
  m_syncLabel->setAlignment(Qt::AlignCenter);
  m_syncBar = new QProgressBar(m_syncPage);
  m_syncBar->setObjectName(QStringLiteral("syncBar"));
  // A range of 0 to 1000 shows tenths of a percent; refreshListArea scales the progress by 1000 to
  // match.
  m_syncBar->setRange(0, 1000);
  m_syncBar->setTextVisible(false);
  m_syncBar->setFixedSize(400, 20);
  m_syncCount = salesLabel(QString(), m_syncPage, "syncCount");
  m_syncCount->setAlignment(Qt::AlignCenter);
  sync->addWidget(m_syncLabel);
  sync->addWidget(m_syncBar, 0, Qt::AlignHCenter);
  sync->addWidget(m_syncCount);
  sync->addStretch(1);
  return m_syncPage;
}

// The switch and the group load run on every call; the list restart and firstLoadFinished only on
// the first.
void SalesScreen::firstDisplay() {
  if (SwitchController *s = switchController()) s->turnSwitchOn();
  if (m_gridState->itemGroups.value().isEmpty()) startTask(m_gridState->getAllItemsGroup(), "load the item groups");
  if (m_firstLoadDone) return;
  m_firstLoadDone = true;
  // The first page belongs to the selected group, as every later page does.
  restartList(m_gridState->selectedGroupName());
  Q_EMIT firstLoadFinished();
}

void SalesScreen::restartList(std::optional<QString> group, std::optional<QString> search) {
  // m_grid is set together with m_model in buildListStack, so it is used below without its own
  // check.
  if (!m_model) return;
  ProductListModel::Filters filters = m_model->filters();
  // Sort and stock ticks are kept; the group is always replaced (none becomes the empty string,
  // every group) and the search only when given.
  filters.group = group.value_or(QString());
  if (search) filters.search = *search;
  m_model->setFilters(filters);
  // A new list starts at its first row, whatever was scrolled before.
  m_grid->scrollToTop();
  Q_EMIT listRebuilt();
}

void SalesScreen::getNextData() {
  if (!m_grid || !m_model) return;
  QScrollBar *bar = m_grid->verticalScrollBar();
  // Example: scroll value 880 with maximum 900 fetches nothing; only at the very bottom, with rows
  // left, is the next page read.
  if (bar->value() != bar->maximum() || !m_model->canFetchMore(QModelIndex())) return;
  m_model->fetchMore(QModelIndex());
}

void SalesScreen::tapCard(int row) {
  if (!m_model) return;
  auto item = m_model->itemAt(row);
  // The row may no longer map to an item by the time the tap is handled; the tap is then logged
  // and dropped.
  if (!item) {
    qCWarning(lcUi) << "The tapped product is no longer in the catalogue";
    return;
  }
  // The grid is passed as a QPointer, which becomes null if the grid is destroyed while the task
  // runs.
  startTask(ProductItemWrapper::tapItem(QPointer<QWidget>(m_grid), std::move(*item)), "product card tap");
}

void SalesScreen::onTabTapped(int index) {
  // The index is stored first so selectedGroupName answers for the new tab; the store also fires
  // the handler that moves the tab bar and chip.
  m_gridState->selectedGroupTab = index;
  restartList(m_gridState->selectedGroupName());
}

void SalesScreen::onSearchChanged(const QString &text) {
  // Also an emptied field starts over.
  restartList(m_gridState->selectedGroupName(), text);
}

void SalesScreen::onSearchSubmitted() {
  if (!m_search) return;
  restartList(m_gridState->selectedGroupName(), m_search->text());
}

// With `ignoreItemGroup` the list shows every group; the search text is left as it is.
void SalesScreen::clearAndFetchItems(bool ignoreItemGroup) {
  restartList(ignoreItemGroup ? std::nullopt : m_gridState->selectedGroupName());
}

void SalesScreen::removeGroupChip() {
  // Tab 0 is "All Items"; the list is then restarted without any group filter.
  m_gridState->selectedGroupTab = 0;
  clearAndFetchItems(true);
}

void SalesScreen::onSortChanged() {
  if (!m_sortMenu) return;
  QString sort;
  QStringList ticked;
  // The separator is not checkable, so it is skipped. Example: high-to-low and In Stock ticked
  // give sort kHighToLow, inStock true, outOfStock false.
  for (QAction *a : m_sortMenu->actions()) {
    if (!a->isCheckable() || !a->isChecked()) continue;
    if (a->text() == kLowToHigh || a->text() == kHighToLow) sort = a->text();
    else ticked << a->text();
  }
  if (m_search) {
    // Blocked so onSearchChanged does not restart the list once more, with the old sort, before
    // the new filters apply.
    const QSignalBlocker block(m_search);
    m_search->clear();
  }
  if (!m_model) return;
  // The search is cleared; the selected group stays, as it does for tabs, search and further pages.
  ProductListModel::Filters filters = m_model->filters();
  filters.sort = sort;
  filters.inStock = ticked.contains(kInStock);
  filters.outOfStock = ticked.contains(kOutOfStock);
  filters.search = QString();
  filters.group = m_gridState->selectedGroupName().value_or(QString());
  m_model->setFilters(filters);
  m_grid->scrollToTop();
  Q_EMIT listRebuilt();
}

void SalesScreen::openDetails(const QString &itemCode) {
  m_detailsState->detailItemCode = itemCode;
  // Toggles: a second request closes the panel. The item code is written first, so refreshPanels,
  // run by the toggle, builds the panel for the new code.
  m_detailsState->isProductDetailsOpen = !m_detailsState->isProductDetailsOpen.value();
}

void SalesScreen::closeDetails() {
  // Closing the details also opens the cart panel.
  m_detailsState->isProductDetailsOpen = false;
  m_cartPanel->isCartPanelOpen = true;
}

void SalesScreen::handleScannedCode(const QString &code) {
  // The window is held by QPointer, so the task sees null if the window goes away mid-scan.
  QPointer<QWidget> context(window());
  ProductController *product = m_product;
  startTask(
      [](ProductController *p, QPointer<QWidget> ctx, QString c) -> QCoro::Task<void> {
        try {
          co_await p->handleAddToCartOnScannedValue(ctx.data(), c);
        } catch (...) {
          // Every outcome of a scan is shown by scan-to-cart itself; nothing more here.
        }
      }(product, context, code),
      "scan to cart");
}

bool SalesScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_search) {
    // Typing in the search field must not reach the scanner.
    if (event->type() == QEvent::FocusIn) {
      if (SwitchController *s = switchController()) s->turnSwitchOff();
    } else if (event->type() == QEvent::FocusOut) {
      if (SwitchController *s = switchController()) s->turnSwitchOn();
    }
  }
  // The event always goes on to the base class, so the field still handles its own focus.
  return QWidget::eventFilter(watched, event);
}

void SalesScreen::rebuildTabs() {
  if (!m_tabs) return;
  const QStringList names = groupNames(m_gridState->itemGroups.value());
  // Raised for the whole rebuild, so clicks landing on the changing tabs are ignored.
  m_rebuildingTabs = true;
  while (m_tabs->count() > 0) m_tabs->removeTab(0);
  // A tab reads "&" as a shortcut mark; a group name is shown as it stands.
  for (const QString &name : names)
    m_tabs->addTab(shown_text::neutralised(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
  // Example: five groups with stored index 7 select tab 4; the stored index itself is not
  // rewritten. With no groups nothing is selected.
  const int selected = std::clamp(m_gridState->selectedGroupTab.value(), 0, std::max(0, int(names.size()) - 1));
  if (!names.isEmpty()) m_tabs->setCurrentIndex(selected);
  m_rebuildingTabs = false;
  syncChip();
  refreshPanels();
}

void SalesScreen::syncChip() {
  if (!m_chip) return;
  const auto group = m_gridState->selectedGroupName();
  // Shown only while a group is selected and the details panel is closed.
  m_chip->setVisible(group.has_value() && !m_detailsState->isProductDetailsOpen.value());
  // Example: group Drinks reads "Drinks  ✕"; a tap removes the group filter.
  m_chip->setText(group.value_or(QString()) + QStringLiteral("  \u2715"));
  // The chip shows its whole group name; the search field gives way to it.
  m_chip->setMinimumWidth(m_chip->sizeHint().width());
}

void SalesScreen::refreshListArea() {
  // Order of precedence: a running sync, then an empty catalogue, then a search with no rows, then
  // the grid.
  if (!m_stack) return;
  if (m_sync->isSyncing.value()) {
    const double progress = calculateProgress(m_sync->fetchedCount.value(), m_sync->totalCount.value());
    m_syncLabel->setText(QStringLiteral("Syncing products... ") + QString::number(progress * 100.0, 'f', 1) +
                         QStringLiteral("%"));
    // Example: 250 of 1000 fetched reads "Syncing products... 25.0%", bar value 250, and "250 of
    // 1000 products fetched".
    m_syncBar->setValue(int(std::lround(progress * 1000.0)));
    m_syncCount->setText(QString::number(m_sync->fetchedCount.value()) + QStringLiteral(" of ") +
                         QString::number(m_sync->totalCount.value()) + QStringLiteral(" products fetched"));
    m_stack->setCurrentWidget(m_syncPage);
  } else if (m_sync->fetchedCount.value() == 0) {
    m_stack->setCurrentWidget(m_empty);
  } else if (m_model && m_model->rowCount() == 0 && !m_model->filters().search.isEmpty()) {
    m_noMatch->setText(QStringLiteral("No products match \"") + shown_text::neutralised(m_model->filters().search) +
                       QStringLiteral("\""));
    m_stack->setCurrentWidget(m_noMatch);
  } else {
    m_stack->setCurrentWidget(m_grid);
  }
}

void SalesScreen::refreshPanels() {
  if (!m_topBar) return;
  // With details open, the top bar, tabs, list section, notice and cart are hidden and the panel
  // takes their place.
  const bool details = m_detailsState->isProductDetailsOpen.value();
  const bool groupsLoaded = !m_gridState->itemGroups.value().isEmpty();
  m_topBar->setVisible(!details);
  m_tabs->setVisible(!details && groupsLoaded);
  // The list never waits on the groups: the catalogue shows whatever the groups call answers.
  m_listSection->setVisible(!details);
  m_groupsNotice->setText(m_gridState->itemGroupsNotice.value());
  m_groupsNotice->setVisible(!details && !m_gridState->itemGroupsNotice.value().isEmpty());
  m_cart->setVisible(!details && m_cartPanel->isCartPanelOpen.value());
  m_cartButton->refresh();
  if (details && !m_details) {
    // The close action holds the screen by QPointer, so a panel outliving the screen cannot call
    // into it.
    auto close = [self = QPointer<SalesScreen>(this)] {
      if (self) self->closeDetails();
    };
    const QString code = m_detailsState->detailItemCode.value();
    // The factory is read at each opening, so one set after construction still applies.
    m_details = detailsFactory() ? detailsFactory()(code, close) : fallbackDetails(code, close);
    if (m_details) {
      m_details->setParent(m_productArea);
      // Stretch 1 lets the panel fill the space left by the hidden sections.
      m_productLayout->addWidget(m_details, 1);
      m_details->show();
    }
  } else if (!details && m_details) {
    // deleteLater rather than delete: the close can come from a click handler inside the panel
    // itself.
    m_details->deleteLater();
    m_details = nullptr;
  }
  syncChip();
}

void SalesScreen::onSearchCleared() {
  // The search was cleared after a sale: the field follows, and the list (already started over) shows its top.
  if (m_search && !m_search->text().isEmpty()) {
    // Blocked so clearing the field does not restart the list a second time.
    const QSignalBlocker block(m_search);
    m_search->clear();
  }
  if (m_grid) m_grid->scrollToTop();
  Q_EMIT listRebuilt();
}
