/*
 * The customers page: a paged table of the controller's customer list with a search field, a
 * search type, sorting by e-mail and an add button, or in place of the list the add or edit form
 * or one customer's details. The controller's flags isCustomerDetailShown, isCustomerAddShown and
 * isCustomerEditShown decide which view shows; each action sets them and calls rebuild, which
 * replaces the whole scroll content. CustomerTableModel reads its rows directly from the
 * controller's customerList by page, and refreshTableArea chooses between a blank area, the
 * offline text, the load error with a retry button and the table, and updates the pager. A content
 * generation counter stops callbacks of replaced widgets from acting.
 */
#include "app/pages/customer_screen/customer_screen.h"

#include "core/shown_text.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"
#include "app/components/pager_arrow.h"
#include "app/components/app_text_style.h"
#include "app/components/buttons/app_theme_btn.h"
#include "app/components/custom_dropdown.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/components/search_input.h"
#include "app/controller/customer_controller/customer_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/model/customer/customer_log.h"
#include "app/pages/customer_screen/customer_add_screen.h"
#include "app/pages/customer_screen/customer_detail.h"
#include "core/registry.h"
#include "core/task.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Milliseconds before the first load; setFirstLoadDelayMs changes it for pages constructed
// afterwards.
int g_firstLoadDelayMs = 100;

const QRgb kScreenText = inkText().rgba();
const QRgb kShade = softFill().rgba();

// No type, or a type not listed here, gives the general hint.
QString hintFor(const std::optional<QString> &type) {
  const QString t = type.value_or(QString());
  if (t == QLatin1String("name")) return QStringLiteral("Search customer by name.");
  if (t == QLatin1String("mobile_no")) return QStringLiteral("Phone number with 4 7, 10 or 11 digits");
  if (t == QLatin1String("email")) return QStringLiteral("Search by email address.");
  if (t == QLatin1String("govt_id")) return QStringLiteral("Search by Govt ID");
  return QStringLiteral("Search customer by name, mobile or email...");
}

// Word wrap is on by default; the pager label turns it off again.
QLabel *screenTextLabel(const QString &text, int px, int weight, QWidget *parent = nullptr) {
  auto *l = new QLabel(text, parent);
  l->setFont(appFont(px, weight));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor::fromRgba(kScreenText));
  l->setPalette(p);
  l->setWordWrap(true);
  return l;
}
} // namespace

// ---- table model ---------------------------------------------------------------------------------------

CustomerTableModel::CustomerTableModel(CustomerController *controller, QObject *parent)
    : QAbstractTableModel(parent), m_controller(controller) {
  // On a new list or total the page is clamped into the new range: if only 2 pages remain, page 4
  // becomes page 1, and a total of 0 gives page 0.
  auto reset = [this] {
    beginResetModel();
    m_page = std::clamp(m_page, 0, std::max(0, pageCount() - 1));
    endResetModel();
  };
  connect(&m_controller->customerList, &ObservableBase::changed, this, reset);
  connect(&m_controller->totalRecords, &ObservableBase::changed, this, reset);
}

int CustomerTableModel::pageCount() const {
  // Ceiling division with a negative total treated as 0: 21 records at 10 a page give 3 pages.
  const int total = std::max(0, m_controller->totalRecords.value());
  return (total + kRowsPerPage - 1) / kRowsPerPage;
}

int CustomerTableModel::rowCount(const QModelIndex &parent) const {
  if (parent.isValid()) return 0;
  // Rows come from totalRecords, not from the loaded list, so the last page holds the remainder,
  // clamped to 0…kRowsPerPage; rows not yet loaded show empty text.
  return std::clamp(m_controller->totalRecords.value() - m_page * kRowsPerPage, 0, kRowsPerPage);
}

int CustomerTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 4; }

QVariant CustomerTableModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid()) return QVariant();
  const int i = m_page * kRowsPerPage + index.row();
  // The shading follows the absolute index, so it continues unbroken from one page to the next.
  if (role == Qt::BackgroundRole) return i % 2 == 0 ? QColor::fromRgba(kShade) : pureWhite();
  if (role == Qt::ForegroundRole) return QColor::fromRgba(kScreenText);
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return QVariant();
  const QList<FilterCustomerData> &list = m_controller->customerList.value();
  // Indices past the loaded list and placeholder entries show empty cells.
  if (i >= list.size() || list[i].isPlaceholder()) return QString();
  const FilterCustomerData &r = list[i];
  // Texts of the back office are drawn in the order they were written.
  switch (index.column()) {
  case 0: return shown_text::neutralised(r.name);
  case 1: return shown_text::neutralised(r.email_id.value_or(QStringLiteral("-")));
  case 2: return shown_text::neutralised(r.mobile_no.value_or(QStringLiteral("-")));
  case 3: return r.loyaltyPointsText.value_or(QStringLiteral("-"));
  }
  return QVariant();
}

QVariant CustomerTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return QVariant();
  if (role == Qt::DisplayRole) {
    static const char *titles[] = {"Customer Name", "Email id", "Phone", "Loyalty Point"};
    return section >= 0 && section < 4 ? QString::fromLatin1(titles[section]) : QVariant();
  }
  if (role == Qt::ForegroundRole) return QColor::fromRgba(kScreenText);
  return QVariant();
}

// Only negative pages are clamped; callers check the upper bound before calling.
void CustomerTableModel::setPage(int page) {
  beginResetModel();
  m_page = std::max(0, page);
  endResetModel();
}

// Out-of-range rows and placeholders give an empty id, which openRow ignores.
QString CustomerTableModel::idAt(int row) const {
  const int i = m_page * kRowsPerPage + row;
  const QList<FilterCustomerData> &list = m_controller->customerList.value();
  if (row < 0 || row >= rowCount() || i >= list.size() || list[i].isPlaceholder()) return QString();
  return list[i].id;
}

// ---- page ----------------------------------------------------------------------------------------------

void CustomerScreen::setFirstLoadDelayMs(int ms) { g_firstLoadDelayMs = ms; }

// The offline controller may be missing, and every use checks it for null.
CustomerScreen::CustomerScreen(QWidget *parent)
    : QWidget(parent), m_controller(Get::find<CustomerController>()),
      m_offlineController(Get::tryFind<OfflineController>()) {
  setObjectName(QStringLiteral("CustomerScreen"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto *body = new QWidget;
  auto *bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  m_scroll = new QScrollArea(body);
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  bodyLayout->addWidget(m_scroll);

  m_gate = new PermissionWrapper(body, true, QStringLiteral("POS_VIEW_CUSTOMER"), nullptr, this);
  layout->addWidget(m_gate);
  // Without "POS_VIEW_CUSTOMER" the constructor stops before any content, connection or first load
  // exists, so no customers are requested.
  if (!m_gate->isAllowed()) return;

  rebuild();
  if (m_offlineController)
    connect(&m_offlineController->isOfflineMode, &ObservableBase::changed, this, &CustomerScreen::refreshTableArea);
  connect(&m_controller->customerList, &ObservableBase::changed, this, &CustomerScreen::refreshTableArea);
  connect(&m_controller->listLoadError, &ObservableBase::changed, this, &CustomerScreen::refreshTableArea);

  // The first load is delayed by g_firstLoadDelayMs and tied to this page, so it does not run if
  // the page is gone first.
  QTimer::singleShot(g_firstLoadDelayMs, this, [this] { setData(); });
}

CustomerScreen::~CustomerScreen() {
  // The next visit starts with an empty search and no rows; the mode and the rest stay. (At the end of the
  // run the controller may be gone before the page.)
  if (CustomerController *c = Get::tryFind<CustomerController>(); c && c == m_controller) {
    c->searchController = QString();
    c->customerList.set({});
  }
}

QWidget *CustomerScreen::tableArea() const { return m_tableArea ? m_tableArea->currentWidget() : nullptr; }

void CustomerScreen::setData() {
  m_controller->resetRows();
  // The same request that fetchCustomersBySearch makes for an empty text.
  startTask(m_controller->getCustomers(this, false, true), "customer list");
}

void CustomerScreen::fetchCustomersBySearch(const QString &text) {
  m_controller->resetRows();
  // An empty text and a typed one send different flags to getCustomers; the rows are reset first
  // in both cases.
  if (text.isEmpty()) startTask(m_controller->getCustomers(this, false, true), "customer search");
  else startTask(m_controller->getCustomers(this, true, false), "customer search");
}

void CustomerScreen::sortByEmail() {
  // The sort order stays on the controller for later requests; nothing in this page sets it back.
  m_controller->sortOrder = QStringLiteral("email_id desc");
  m_controller->resetRows();
  // Back to the first page before the new rows arrive.
  if (m_model) m_model->setPage(0);
  startTask(m_controller->getCustomers(this, true, true), "customer sort");
}

void CustomerScreen::openRow(int row) {
  if (!m_model) return;
  const QString id = m_model->idAt(row);
  // A placeholder row (its batch has not arrived) opens nothing.
  if (id.isEmpty()) return;
  // The flag is set before rebuild so that the details view is built; the record itself is fetched
  // alongside.
  m_controller->isCustomerDetailShown = true;
  startTask(m_controller->getCustomerByID(id), "open customer");
  rebuild();
}

void CustomerScreen::changePage(int page) {
  // Pages out of range and the current page are ignored.
  if (!m_model || page < 0 || page >= m_model->pageCount() || page == m_model->page()) return;
  m_model->setPage(page);
  refreshTableArea();
  // The model moves at once and shows empty rows until the batch arrives; the offset is the first
  // record of the page: page 3 asks from 3 × kRowsPerPage.
  startTask(m_controller->pageChanged(this, page * CustomerTableModel::kRowsPerPage), "customer page");
}

void CustomerScreen::nextPage() {
  if (m_model) changePage(m_model->page() + 1);
}

void CustomerScreen::previousPage() {
  if (m_model) changePage(m_model->page() - 1);
}

QWidget *CustomerScreen::buildSearchRow() {
  auto *row = new QWidget;
  auto *l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(16);
  SearchInput::Options options;
  options.hint = hintFor(m_controller->searchType);
  options.maxWidth = 600;
  // A field of replaced content (its own timer may still fire) searches nothing.
  const quint64 generation = m_contentGeneration;
  auto search = [this, generation](const QString &text) {
    if (generation == m_contentGeneration) fetchCustomersBySearch(text);
  };
  m_search = new SearchInput(
      &m_controller->searchController, search, search,
      [this, generation] {
        if (generation == m_contentGeneration) m_controller->searchController = QString();
      },
      options, row);
  m_search->setMinimumWidth(600);
  l->addWidget(m_search);
  l->addStretch(1);
  QList<DropdownEntry> entries;
  // Each entry shows the type's name and carries its id as the value.
  for (const IdName &t : m_controller->searchTypes) entries.append({t.name, t.id});
  const QVariant chosen = m_controller->searchType ? QVariant(*m_controller->searchType) : QVariant();
  m_searchType = new CustomDropdown(
      false,
      [this](const QVariant &value) {
        // A null value means no type, which selects the general hint; the search then runs with
        // empty text whatever the field holds.
        m_controller->searchType =
            value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
        if (m_search) m_search->field()->setPlaceholderText(hintFor(m_controller->searchType));
        fetchCustomersBySearch(QString());
      },
      entries, chosen, row);
  m_searchType->setFixedWidth(200);
  l->addWidget(m_searchType);
  return row;
}

QWidget *CustomerScreen::buildHeaderRow() {
  auto *row = new QWidget;
  auto *l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  auto *title = screenTextLabel(QStringLiteral("Customers"), 24, 700, row);
  title->setObjectName(QStringLiteral("customersTitle"));
  l->addWidget(title, 1);
  if (m_pager) {
    l->addWidget(m_pager);
    l->addSpacing(16);
  }
  auto *button = new AppThemeBtn(
      false, QStringLiteral("Add Customer"),
      [this] {
        // The flags change first; the rebuild waits for the next event loop turn because it
        // deletes this button.
        m_controller->isCustomerDetailShown = false;
        m_controller->isCustomerAddShown = !m_controller->isCustomerAddShown;
        m_controller->isCustomerEditShown = false;
        m_controller->editCustomerId.clear();
        QTimer::singleShot(0, this, [this] { rebuild(); });
      },
      44, 160);
  auto *gate = new PermissionWrapper(button, false, QStringLiteral("POS_CREATE_CUSTOMER"), nullptr, row);
  gate->setFixedSize(160, 44);
  // Kept only when the permission allows it, otherwise null.
  m_addButton = gate->isAllowed() ? button : nullptr;
  l->addWidget(gate);
  return row;
}

// Each rebuild creates a new stack, model and table; the stack's pages are blank, offline, failed
// and table.
QWidget *CustomerScreen::buildTableArea(bool pagerInHeader) {
  m_tableArea = new QStackedWidget;
  m_blank = new QWidget;
  m_tableArea->addWidget(m_blank);
  m_offline = screenTextLabel(QStringLiteral("Cant Display Customers as Your Logged in as Offline"), 18, 600);
  m_offline->setObjectName(QStringLiteral("offlineText"));
  m_offline->setAlignment(Qt::AlignCenter);
  m_tableArea->addWidget(m_offline);
  m_failedBox = new QWidget;
  auto *failed = new QVBoxLayout(m_failedBox);
  failed->setContentsMargins(0, 16, 0, 16);
  failed->setSpacing(12);
  m_loadFailed = screenTextLabel(QString(), 18, 600, m_failedBox);
  m_loadFailed->setObjectName(QStringLiteral("loadFailedText"));
  m_loadFailed->setAlignment(Qt::AlignCenter);
  m_loadFailed->setWordWrap(true);
  failed->addWidget(m_loadFailed);
  // The error is cleared before retrying, and the retry repeats the current search text.
  auto *retry = new AppThemeBtn(false, QStringLiteral("Try again"), [this] {
    m_controller->listLoadError = QString();
    fetchCustomersBySearch(m_controller->searchController.value());
  }, 44, 160, std::nullopt, QIcon(), 10, m_failedBox);
  retry->setObjectName(QStringLiteral("retryCustomers"));
  m_retry = retry;
  failed->addWidget(retry, 0, Qt::AlignHCenter);
  m_tableArea->addWidget(m_failedBox);

  m_tableBox = new QWidget;
  auto *box = new QVBoxLayout(m_tableBox);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(8);
  m_model = new CustomerTableModel(m_controller, m_tableBox);
  m_table = new QTableView(m_tableBox);
  m_table->setObjectName(QStringLiteral("customerTable"));
  m_table->setModel(m_model);
  m_table->setSelectionMode(QAbstractItemView::NoSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setFocusPolicy(Qt::NoFocus);
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_table->verticalHeader()->setDefaultSectionSize(50);
  m_table->horizontalHeader()->setFixedHeight(50);
  m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_table->horizontalHeader()->setSortIndicatorShown(true);
  m_table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  m_table->horizontalHeader()->setSectionsClickable(true);
  m_table->horizontalHeader()->setFont(appFont(15, 700));
  m_table->setFont(appFont(15, 500));
  m_table->setShowGrid(false);
  m_table->setWordWrap(false);
  m_table->setTextElideMode(Qt::ElideRight);
  m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_table->setFixedHeight(550);
  m_table->setStyleSheet(style::sheet(QStringLiteral("QTableView { border: 1px solid @hairline; background: @pureWhite; color: @inkText; }"
                                        "QHeaderView::section { background: @pureWhite; color: @inkText; border: none;"
                                        " border-bottom: 1px solid @hairline; padding-left: 8px; }")));
  // Clicks on other columns do nothing except put the indicator back on the first column.
  connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    // The indicator stays on the first column; only "Email id" sorts.
    m_table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    if (section == 1) sortByEmail();
  });
  connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) { openRow(index.row()); });
  box->addWidget(m_table);

  m_pager = new QWidget;
  auto *pager = new QHBoxLayout(m_pager);
  pager->setContentsMargins(0, 0, 0, 0);
  pager->addStretch(1);
  m_pageLabel = screenTextLabel(QString(), 14, 500, m_pager);
  m_pageLabel->setWordWrap(false);
  pager->addWidget(m_pageLabel);
  // Captures the pager layout by reference; it is used only within this function.
  auto makeArrow = [&](const QString &text, const QString &name, const QString &accessible) {
    QToolButton *b = pagerArrow(text, name, accessible, m_pager);
    pager->addWidget(b);
    return b;
  };
  m_previous = makeArrow(QStringLiteral("\u2039"), QStringLiteral("previousPage"), QStringLiteral("Previous page"));
  m_next = makeArrow(QStringLiteral("\u203A"), QStringLiteral("nextPage"), QStringLiteral("Next page"));
  connect(m_previous, &QToolButton::clicked, this, &CustomerScreen::previousPage);
  connect(m_next, &QToolButton::clicked, this, &CustomerScreen::nextPage);
  // In list mode the pager stands in the header row, so the page fits the window; else under the table.
  if (!pagerInHeader) box->addWidget(m_pager);
  m_tableArea->addWidget(m_tableBox);
  return m_tableArea;
}

// The checks run in order: details shown hides the area, offline wins over everything else, the
// error shows only while the list is empty, an empty list shows the blank page, and anything else
// shows the table.
void CustomerScreen::refreshTableArea() {
  if (!m_tableArea) return;
  if (m_controller->isCustomerDetailShown) {
    m_tableArea->hide();
    return;
  }
  const bool offline = m_offlineController && m_offlineController->isOfflineMode.value();
  if (offline) m_tableArea->setCurrentWidget(m_offline);
  else if (m_controller->customerList.value().isEmpty() && !m_controller->listLoadError.value().isEmpty()) {
    m_loadFailed->setText(m_controller->listLoadError.value());
    m_tableArea->setCurrentWidget(m_failedBox);
  } else if (m_controller->customerList.value().isEmpty()) m_tableArea->setCurrentWidget(m_blank);
  else m_tableArea->setCurrentWidget(m_tableBox);
  if (m_model) {
    const int total = std::max(0, m_controller->totalRecords.value());
    const int first = m_model->page() * CustomerTableModel::kRowsPerPage;
    const int last = std::min(total, first + CustomerTableModel::kRowsPerPage);
    // If pages held 10 rows, page index 2 of 23 records would read "21–23 of 23"; a total of 0
    // leaves the label empty.
    m_pageLabel->setText(total == 0 ? QString() : QStringLiteral("%1\u2013%2 of %3").arg(first + 1).arg(last).arg(total));
    m_previous->setEnabled(m_model->page() > 0);
    m_next->setEnabled(m_model->page() + 1 < m_model->pageCount());
  }
  // The pager is visible only with the table, wherever it stands.
  if (m_pager) m_pager->setVisible(m_tableArea->currentWidget() == m_tableBox);
  // The table gets extra height only when the pager stands under it; the offline text gets 80, the
  // error box its own size hint and the blank page 0.
  m_tableArea->setFixedHeight(m_tableArea->currentWidget() == m_tableBox ? (m_pager && m_pager->parentWidget() == m_tableBox ? 594 : 550)
                              : m_tableArea->currentWidget() == m_offline ? 80
                              : m_tableArea->currentWidget() == m_failedBox ? m_failedBox->sizeHint().height() : 0);
}

void CustomerScreen::rebuild() {
  // The list view shows only when none of the three flags is set.
  const bool listMode =
      !m_controller->isCustomerDetailShown && !m_controller->isCustomerAddShown && !m_controller->isCustomerEditShown;
  // Kept so that the details or form views restore the table's page; the list view starts again at
  // page 0.
  const int previousPage = m_model ? m_model->page() : 0;
  ++m_contentGeneration;
  // The old content may be the sender of the tap that got here: it goes once the tap is over, and with the
  // page at the latest.
  if (QWidget *old = m_scroll->takeWidget()) {
    old->hide();
    old->setParent(this);
    old->deleteLater();
  }
  // Cleared so that nothing points into the old content; the build functions below set these
  // again.
  m_search = nullptr;
  m_searchType = nullptr;
  m_addButton = nullptr;
  m_detail = nullptr;
  m_form = nullptr;

  auto *content = new QWidget;
  m_content = content;
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(24, 12, 24, 12);
  col->setSpacing(10);
  // The table area is built before the header row because it creates the pager, which
  // buildHeaderRow puts into the header in list mode.
  m_pager = nullptr;
  QWidget *tableArea = buildTableArea(listMode);
  if (listMode) {
    col->addWidget(buildSearchRow());
    col->addWidget(buildHeaderRow());
  }
  if (m_controller->isCustomerAddShown || m_controller->isCustomerEditShown) {
    const bool edit = m_controller->isCustomerEditShown;
    m_form = new CustomerAddScreen(
        [this, edit] {
          m_controller->isCustomerDetailShown = false;
          // Closing the edit form returns to the list; closing the add form flips its flag back.
          m_controller->isCustomerAddShown = edit ? false : !m_controller->isCustomerAddShown;
          m_controller->isCustomerEditShown = false;
          m_controller->editCustomerId.clear();
          QTimer::singleShot(0, this, [this] { rebuild(); });
        },
        edit ? std::optional<QString>(m_controller->editCustomerId) : std::nullopt);
    col->addWidget(m_form);
  }
  if (listMode) {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(style::text(hairline()));
    col->addWidget(line);
  }
  col->addWidget(tableArea);
  // The new model takes the page chosen above.
  m_model->setPage(listMode ? 0 : previousPage);
  if (m_controller->isCustomerDetailShown) {
    m_detail = new CustomerDetail(
        [this] {
          m_controller->isCustomerDetailShown = false;
          m_controller->isCustomerAddShown = false;
          m_controller->isCustomerEditShown = false;
          QTimer::singleShot(0, this, [this] { rebuild(); });
        },
        [this](const QString &id) {
          m_controller->isCustomerDetailShown = false;
          m_controller->isCustomerAddShown = false;
          m_controller->isCustomerEditShown = true;
          m_controller->editCustomerId = id;
          QTimer::singleShot(0, this, [this] { rebuild(); });
        });
    // The details open at the top of the page, in place of the table (which stays loaded for the way back).
    col->insertWidget(col->indexOf(tableArea), m_detail);
    tableArea->hide();
    m_scroll->verticalScrollBar()->setValue(0);
  }
  col->addStretch(1);
  // The content goes into the scroll area only once it is complete; refreshTableArea then chooses
  // the table page and the pager state.
  m_scroll->setWidget(content);
  refreshTableArea();
}
