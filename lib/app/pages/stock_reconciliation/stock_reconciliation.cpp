/*
 * Builds the stock reconciliation page inside a permission gate and ties it to a
 * StockReconciliationController that the page owns. When the user is allowed, each change in the
 * controller's observables redraws both tables or the create button, and the data load starts
 * shortly after construction. A scanned code goes to the controller for a lookup. A row found
 * opens the count dialog, whose Confirm passes the typed count back to the controller. While a
 * text field or the count dialog has the keyboard, the switch controller's scanner switch is off,
 * and it is turned on again afterwards.
 */
#include "app/pages/stock_reconciliation/stock_reconciliation.h"

#include "app/components/app_text_style.h"
#include "app/components/custom_dialog.h"
#include "app/components/custom_dropdown.h"
#include "app/components/modal_dialog.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/controller/stock_reconciliation/stock_reconciliation_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/stock_reconciliation/remote_image.h"
#include "app/pages/stock_reconciliation/stock_reconciliation_table.h"
#include "app/widget/barcode_scanner_toggle.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "core/task.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Plain text keeps item names that contain markup-like characters from being rendered as rich
// text.
QLabel *reconciliationLabel(const QString &text, QWidget *parent, double size = 14, int weight = 400) {
  auto *l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(appFont(size, weight));
  return l;
}

// The keyboard belongs to a text field while it has the focus; the scanner gets it back afterwards.
class ScannerHandOver : public QObject {
public:
  using QObject::QObject;
  // The event is still passed to the base filter, so the field gets its focus change as usual;
  // only the switch state is changed around it.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::FocusIn) {
      if (auto *s = switchController()) s->turnSwitchOff();
    } else if (event->type() == QEvent::FocusOut) {
      if (auto *s = switchController()) s->turnSwitchOn();
    }
    return QObject::eventFilter(watched, event);
  }
};
} // namespace

QString reconTabLabel(ReconTabs tab) {
  return tab == ReconTabs::items ? QStringLiteral("Items") : QStringLiteral("ScannedItems");
}

// m_ctrl is declared and so built before buildBody runs, which lets buildBody call refreshGroups
// and read the controller.
StockReconciliationScreen::StockReconciliationScreen(std::function<void()> afterCreation, QWidget *parent)
    : QWidget(parent), m_ctrl(std::make_unique<StockReconciliationController>(this)),
      m_afterCreation(std::move(afterCreation)) {
  setObjectName(QStringLiteral("StockReconciliationScreen"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The body is always built, but when the gate refuses it the constructor returns here: no signal
  // is connected and no data load is started.
  m_gate = new PermissionWrapper(buildBody(), true, QString::fromLatin1(kPermission), nullptr, this);
  column->addWidget(m_gate);
  if (!m_gate->isAllowed()) return;

  // Rows, page count, current page and room all feed both tables, so any of them redraws both.
  connect(&m_ctrl->rows, &ObservableBase::changed, this, &StockReconciliationScreen::refreshTables);
  connect(&m_ctrl->totalPages, &ObservableBase::changed, this, &StockReconciliationScreen::refreshTables);
  connect(&m_ctrl->page, &ObservableBase::changed, this, &StockReconciliationScreen::refreshTables);
  connect(&m_ctrl->room, &ObservableBase::changed, this, &StockReconciliationScreen::refreshTables);
  // The counted list also decides the create button's opacity, so it refreshes the bar as well.
  connect(&m_ctrl->countedList, &ObservableBase::changed, this, [this] {
    refreshTables();
    refreshBar();
  });
  connect(&m_ctrl->busy, &ObservableBase::changed, this, &StockReconciliationScreen::refreshBar);
  connect(m_ctrl.get(), &StockReconciliationController::created, this, [this] {
    if (m_afterCreation) m_afterCreation();
  });
  // Without a registered ProductGridController the group list is never refreshed after buildBody.
  if (auto *grid = Get::tryFind<ProductGridController>())
    connect(&grid->itemGroups, &ObservableBase::changed, this, &StockReconciliationScreen::refreshGroups);

  QPointer<StockReconciliationScreen> self(this);
  // The QPointer skips the load when the screen is destroyed within the kStartDelayMs wait.
  QTimer::singleShot(kStartDelayMs, this, [self] {
    if (self) startTask(self->m_ctrl->getStockReconciliationData(), "inventory page");
  });
  // The first draw uses whatever the controller holds before the load.
  refreshBar();
  refreshTables();
}

StockReconciliationScreen::~StockReconciliationScreen() = default;

// The body has no parent until the PermissionWrapper takes it; its child widgets are parented to
// it.
QWidget *StockReconciliationScreen::buildBody() {
  auto *body = new QWidget;
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(12);
  column->addWidget(reconciliationLabel(QStringLiteral("Reconciliations"), body, 24, 700));

  auto *bar = new QHBoxLayout;
  m_search = new QLineEdit(body);
  m_search->setObjectName(QStringLiteral("reconSearch"));
  m_search->setPlaceholderText(QStringLiteral("Search by Item name/sku/code"));
  m_search->setMaximumWidth(600);
  m_search->setClearButtonEnabled(true);
  m_search->installEventFilter(new ScannerHandOver(m_search));
  // textEdited fires only for user typing, so setting the text in code does not start a search.
  connect(m_search, &QLineEdit::textEdited, this, [this](const QString &t) { m_ctrl->setSearchText(t); });
  // The clear button changes the text without an edit.
  connect(m_search, &QLineEdit::textChanged, this, [this](const QString &t) {
    // Only an empty text with a non-empty stored search is forwarded, so clearing by hand and
    // clearing by the button do not both reset the search.
    if (t.isEmpty() && !m_ctrl->searchText.value().isEmpty()) m_ctrl->setSearchText(QString());
  });
  connect(m_search, &QLineEdit::returnPressed, this, [this] { m_ctrl->setSearchText(m_search->text()); });
  bar->addWidget(m_search, 3);
  bar->addWidget(reconciliationLabel(QStringLiteral("OR"), body, 14, 600));

  auto *roomBox = new QVBoxLayout;
  roomBox->addWidget(reconciliationLabel(QStringLiteral("Select Room Type"), body, 12, 500));
  // The null entry means no room and is passed as an empty string; "0" is the front room and is
  // the starting choice.
  m_room = new CustomDropdown(
      true, [this](const QVariant &v) { m_ctrl->setRoom(v.isNull() ? QString() : v.toString()); },
      {{QStringLiteral("Select an option"), QVariant()},
       {QStringLiteral("Front Room"), QStringLiteral("0")},
       {QStringLiteral("Back Room"), QStringLiteral("1")}},
      QStringLiteral("0"), body);
  m_room->setObjectName(QStringLiteral("roomDropdown"));
  roomBox->addWidget(m_room);
  bar->addLayout(roomBox, 2);

  auto *groupBox = new QVBoxLayout;
  groupBox->addWidget(reconciliationLabel(QStringLiteral("Select Category"), body, 12, 500));
  // Starts with no entries; refreshGroups fills them from the product grid's groups.
  m_group = new CustomDropdown(
      true, [this](const QVariant &v) { m_ctrl->setGroup(v.isNull() ? QString() : v.toString()); }, {},
      QString(), body);
  m_group->setObjectName(QStringLiteral("groupDropdown"));
  groupBox->addWidget(m_group);
  bar->addLayout(groupBox, 2);
  refreshGroups();

  m_scanner = new BarcodeScannerToggle(
      [this](const QString &code) { startTask(handleScannedValue(code), "reconciliation scan"); }, true, body);
  m_scanner->setFixedWidth(100);
  m_scanner->followSwitch(switchController());
  bar->addWidget(m_scanner);

  m_create = new QPushButton(QStringLiteral("Create Reconciliation"), body);
  m_create->setObjectName(QStringLiteral("createReconciliation"));
  m_create->setFixedSize(150, 45);
  // Without focus, Space or Enter typed on the page cannot press the button.
  m_create->setFocusPolicy(Qt::NoFocus);
  // refreshBar reads this effect back to dim the button; the button's enabled state is not
  // changed.
  m_create->setGraphicsEffect(new QGraphicsOpacityEffect(m_create));
  connect(m_create, &QPushButton::clicked, this,
          [this] { startTask(m_ctrl->handleCreateReconciliation(), "create reconciliation"); });
  bar->addWidget(m_create);
  column->addLayout(bar);

  m_tabs = new QTabBar(body);
  m_tabs->setExpanding(false);
  m_tabs->setUsesScrollButtons(true);
  m_tabs->addTab(reconTabLabel(ReconTabs::items));
  m_tabs->addTab(reconTabLabel(ReconTabs::scannedItems));
  column->addWidget(m_tabs);

  // The stack's pages follow the tab order, items at 0 and scanned items at 1, so the tab index is
  // the page index.
  m_pages = new QStackedWidget(body);
  StockReconciliationTable::Fields items;
  // Only the items table pages through the controller; refreshTables later gives both tables the
  // same callback.
  items.onPageChange = [this](int n) { m_ctrl->handlePageChange(n); };
  m_itemsTable = new StockReconciliationTable(items, m_pages);
  StockReconciliationTable::Fields scanned;
  scanned.countedTab = true;
  m_scannedTable = new StockReconciliationTable(scanned, m_pages);
  m_pages->addWidget(m_itemsTable);
  m_pages->addWidget(m_scannedTable);
  connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
  column->addWidget(m_pages, 1);
  return body;
}

void StockReconciliationScreen::refreshGroups() {
  if (!m_group) return;
  QList<DropdownEntry> entries;
  for (const auto &[label, value] : StockReconciliationController::groupChoices(Get::tryFind<ProductGridController>()))
    entries.append({label, value});
  // The controller's current group is passed back, so rebuilding the entries keeps the chosen
  // group.
  m_group->setEntries(entries, m_ctrl->group.value());
}

void StockReconciliationScreen::refreshBar() {
  if (!m_create) return;
  // busy swaps the label, and an empty counted list dims the button to half opacity.
  m_create->setText(m_ctrl->busy.value() ? QStringLiteral("Please wait...") : QStringLiteral("Create Reconciliation"));
  if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_create->graphicsEffect()))
    effect->setOpacity(m_ctrl->countedList.value().isEmpty() ? 0.5 : 1.0);
}

// Both tables get the same controller data and differ only in countedTab; each table picks its own
// rows from it.
void StockReconciliationScreen::refreshTables() {
  if (!m_itemsTable) return;
  auto fields = [this](bool counted) {
    StockReconciliationTable::Fields f;
    f.totalPages = m_ctrl->totalPages.value();
    f.currentPage = m_ctrl->page.value();
    f.onPageChange = [this](int n) { m_ctrl->handlePageChange(n); };
    // A table's delete action hands back the counted list without one item; it replaces the
    // controller's list, whose change redraws both tables.
    f.onCountedListChange = [this](QList<InventoryRow> list) {
      m_ctrl->countedList = std::move(list);
      CommonMethod::showToastUsingDefaultSystem(nullptr, QStringLiteral("Item removed!"), QStringLiteral("Success"),
                                                QStringLiteral("success"));
    };
    f.countedList = m_ctrl->countedList.value();
    f.rows = m_ctrl->rows.value();
    f.countedTab = counted;
    f.room = m_ctrl->room.value();
    return f;
  };
  m_itemsTable->setFields(fields(false));
  m_scannedTable->setFields(fields(true));
}

QCoro::Task<void> StockReconciliationScreen::handleScannedValue(QString code) {
  QPointer<StockReconciliationScreen> self(this);
  // The screen may be destroyed while the lookup runs, so self is checked before it is used; an
  // empty result opens no dialog.
  const std::optional<InventoryRow> row = co_await m_ctrl->handleScannedValue(code);
  if (!self || !row) co_return;
  co_await self->showCountDialog(*row);
}

QCoro::Task<void> StockReconciliationScreen::showCountDialog(InventoryRow row) {
  QPointer<StockReconciliationScreen> self(this);
  // The typed text lives in a shared string so the input's handler and the Confirm handler both
  // reach it, whatever their lifetimes.
  auto counted = std::make_shared<QString>();
  QList<QWidget *> column;
  auto *name = reconciliationLabel(row.name, nullptr, 18, 700);
  name->setWordWrap(true);
  column << name;
  column << reconciliationLabel(QStringLiteral("Stock Qty: ") + m_ctrl->roomStock(row), nullptr);
  auto *countRow = new QWidget;
  auto *countLayout = new QHBoxLayout(countRow);
  countLayout->setContentsMargins(0, 0, 0, 0);
  auto *countLabel = reconciliationLabel(QStringLiteral("Stock Qty Scanned/Reconciled: "), countRow);
  countLabel->setWordWrap(true);
  countLayout->addWidget(countLabel, 1);
  auto *input = new QLineEdit(countRow);
  input->setObjectName(QStringLiteral("countedQty"));
  input->setFixedSize(100, 40);
  input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  QObject::connect(input, &QLineEdit::textChanged, input, [counted](const QString &t) { *counted = t; });
  countLayout->addWidget(input);
  column << countRow;
  column << new RemoteImage(row.image, 85);
  column << reconciliationLabel(QStringLiteral("Selling Price: ") + row.sellingPrice.value_or(QString()), nullptr);
  column << reconciliationLabel(QStringLiteral("Item Group: ") + row.itemGroup, nullptr);
  column << reconciliationLabel(QStringLiteral("Item Code: ") + row.itemCode, nullptr);
  auto *confirm = new QPushButton(QStringLiteral("Confirm"));
  confirm->setObjectName(QStringLiteral("confirmCount"));
  confirm->setFixedSize(150, 45);
  column << confirm;
  auto *card = new CustomDialog(column);
  card->setObjectName(QStringLiteral("CountDialog"));
  // The card is at least 470 pixels high, or taller if its content needs it.
  card->setFixedHeight(std::max(card->height(), 470));
  QObject::connect(confirm, &QPushButton::clicked, card, [self, row, counted, confirm] {
    // The raw typed text is passed on; reading it as a number is left to confirmCount. The dialog
    // closes even when the screen is gone.
    if (self) self->m_ctrl->confirmCount(row, *counted);
    closeAppDialog(confirm);
  });
  // Typing goes to the count input while the dialog is open.
  if (auto *s = switchController()) s->turnSwitchOff();
  QPointer<QLineEdit> focusInput(input);
  // Focus is set on the next event-loop turn, once the dialog is shown; the QPointer skips it if
  // the input is already destroyed.
  QTimer::singleShot(0, input, [focusInput] {
    if (focusInput) focusInput->setFocus();
  });
  DialogBarrier *barrier = openAppDialog(this, card);
  // A named awaiter: GCC 12 destroys a temporary awaiter holding a shared_ptr twice inside co_await.
  DialogClosedAwaiter closed{barrier ? barrier->state() : nullptr};
  co_await closed;
  // The scanner switch is turned back on after the dialog closes, whether it closed by Confirm or
  // otherwise, and the tables show the new count.
  if (auto *s = switchController()) s->turnSwitchOn();
  if (self) self->refreshTables();
}

void registerStockReconciliationPage() {
  // The empty callback means nothing extra runs after a creation from the home page.
  HomePages::registerPage(HomePages::Reconciliation, [] { return new StockReconciliationScreen([] {}); });
}
