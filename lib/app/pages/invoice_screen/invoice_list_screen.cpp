/*
 * Shows the invoice list page: a paged table of the invoices held by an InvoiceListState, with
 * search by invoice ID, a date range, a barcode scan, a switch between lists and an upload button.
 * InvoiceListState owns the rows, page, filters and load result. Its signals drive the
 * InvoiceDataTable model, which caches the cells of every row and shows one page of them, and the
 * screen's refreshPager and refreshHeader. Those two swap the table for a failure panel and enable
 * the page arrows. A tapped row, a scan and a tap on the unfinished-refunds banner all pass an
 * invoice name to onSelect. The first load is queued on a timer after construction.
 */
#include "app/pages/invoice_screen/invoice_list_screen.h"
#include "app/components/invoices/card_approvals_dialog.h"

#include "app/components/pager_arrow.h"
#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/buttons/app_theme_btn.h"
#include "app/components/custom_date_picker.h"
#include "app/components/invoices/invoice_sync_btn.h"
#include "app/components/invoices/unfinished_refunds_banner.h"
#include "app/components/app_style.h"
#include "app/controller/invoice_controller/invoice_list_state.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "core/registry.h"
#include "app/pages/invoice_screen/invoice_log.h"
#include "app/widget/barcode_scanner_toggle.h"
#include "app/components/colors.h"
#include "core/money.h"
#include "core/shown_text.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace {
// Milliseconds from construction to the first reload. It is module-wide, so setFirstLoadDelayMs
// changes it for every screen built afterwards.
int invListG_firstLoadDelayMs = 10;

// Fixed height of a table row in pixels. The table's minimum and maximum heights are counted in
// these rows.
constexpr int invListKRowHeight = 44;

// Builds a label in the app font at the given pixel size and weight, with its text drawn in the
// ink colour through the palette.
QLabel *invListTextLabel(const QString &text, int px, int weight, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setFont(appFont(px, weight));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, inkText());
  l->setPalette(p);
  return l;
}
} // namespace

// Messages at info level and above are on by default. Debug messages in this category stay off
// unless logging rules enable them.
Q_LOGGING_CATEGORY(lcInvoicePages, "pos.ui.invoices", QtInfoMsg)

// ---- table source ----------------------------------------------------------------------------------------

invoice_list::InvoiceDataTable::InvoiceDataTable(InvoiceListState *visit, QObject *parent)
    : QAbstractTableModel(parent), m_visit(visit) {
  // A new row set rebuilds the whole cell cache. A page change only resets the model, because the
  // cache already holds every page and rowCount and data read it through the page offset.
  connect(m_visit, &InvoiceListState::rowsChanged, this, [this] { takeRows(); });
  connect(m_visit, &InvoiceListState::pageChanged, this, [this] {
    beginResetModel();
    endResetModel();
  });
  // Fills the cache right away, so a view attached straight after construction sees any rows the
  // state already holds.
  takeRows();
}

QString invoice_list::InvoiceDataTable::headerOf(int column) {
  static const char *titles[kColumns] = {"Invoice ID", "Date and Time", "Invoice Type", "Total Qty",
                                         "Sub Total",  "Reward Discount", "Discount", "Taxes",
                                         "All Deposit", "Grand Total"};
  // A column outside the table gets a null string, not a title.
  return column >= 0 && column < kColumns ? QString::fromLatin1(titles[column]) : QString();
}

// Turns one list row into display strings, one per column. The ID cell puts the invoice name over
// the customer name. The type cell gets a second line when the refund is unfinished; for example,
// a refund row with an unfinished refund reads "Refund", a newline, then refundUnfinishedText().
// Only the base total is reformatted through money::round2DisplayFixed. Every other amount is
// shown as given, after "$ ".
QStringList invoice_list::InvoiceDataTable::cellsOf(const InvoiceListRow &row, bool refundUnfinished) {
  const QString dollar = QStringLiteral("$ ");
  const QString type = row.isRefund ? QStringLiteral("Refund") : QStringLiteral("Invoice");
  return {shown_text::neutralised(row.name) + QLatin1Char('\n') + shown_text::neutralised(row.customerName),
          row.formattedDate,
          refundUnfinished ? type + QLatin1Char('\n') + refundUnfinishedText() : type,
          row.totalQty,
          dollar + money::round2DisplayFixed(row.baseTotal),
          dollar + row.rewardRedeemAmount,
          dollar + row.discountAmount,
          dollar + row.totalTaxesAndCharges,
          dollar + row.allDeposits,
          dollar + row.grandTotal};
}

// Rebuilds three parallel lists inside one model reset. m_cells, m_names and m_unfinished share
// indexes across all pages, which is what lets nameAt and data use the same absolute index.
void invoice_list::InvoiceDataTable::takeRows() {
  beginResetModel();
  m_cells.clear();
  m_names.clear();
  m_unfinished.clear();
  for (const InvoiceListRow &row : m_visit->rows()) {
    const bool unfinished = m_visit->refundUnfinished(row.name);
    m_cells.append(cellsOf(row, unfinished));
    m_names.append(row.name);
    m_unfinished.append(unfinished);
  }
  endResetModel();
}

int invoice_list::InvoiceDataTable::page() const { return m_visit->page(); }

int invoice_list::InvoiceDataTable::pageCount() const { return m_visit->pageCount(); }

void invoice_list::InvoiceDataTable::setPage(int page) { m_visit->setPage(page); }

int invoice_list::InvoiceDataTable::rowCount(const QModelIndex &parent) const {
  if (parent.isValid()) return 0;
  // The rows on the current page: whatever is left after the earlier pages, capped at one page.
  // For example, with 10 rows per page and 23 rows, page 2 shows clamp(23 − 20, 0, 10) = 3 rows,
  // and page 3 shows clamp(−7) = 0.
  return std::clamp(totalRows() - page() * kRowsPerPage, 0, kRowsPerPage);
}

int invoice_list::InvoiceDataTable::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kColumns; }

// Maps a visible row to its absolute index. A row off the page or past the cache gives an empty
// name.
QString invoice_list::InvoiceDataTable::nameAt(int row) const {
  const int i = page() * kRowsPerPage + row;
  return row >= 0 && row < rowCount() && i < m_names.size() ? m_names[i] : QString();
}

QStringList invoice_list::InvoiceDataTable::cellsAt(int row) const {
  const int i = page() * kRowsPerPage + row;
  return row >= 0 && row < rowCount() && i < m_cells.size() ? m_cells[i] : QStringList();
}

// Answers through the same absolute index, so the stripes continue across pages: an even absolute
// index gets the soft fill. Only the type column of an unfinished refund is drawn in red. The
// tooltip repeats the cell text, so a cell cut short by elision can still be read.
QVariant invoice_list::InvoiceDataTable::data(const QModelIndex &index, int role) const {
  if (!index.isValid()) return QVariant();
  const int i = page() * kRowsPerPage + index.row();
  if (role == Qt::BackgroundRole) return i % 2 == 0 ? softFill() : pureWhite();
  if (role == Qt::ForegroundRole) return i < m_unfinished.size() && m_unfinished[i] && index.column() == 2 ? dangerRed() : inkText();
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return QVariant();
  if (i >= m_cells.size() || index.column() >= m_cells[i].size()) return QVariant();
  return m_cells[i][index.column()];
}

QVariant invoice_list::InvoiceDataTable::headerData(int section, Qt::Orientation orientation, int role) const {
  // No vertical header titles are given; the view hides that header anyway.
  if (orientation != Qt::Horizontal) return QVariant();
  if (role == Qt::DisplayRole) return headerOf(section);
  if (role == Qt::ForegroundRole) return inkText();
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  return QVariant();
}

// ---- list ------------------------------------------------------------------------------------------------

void InvoiceListScreen::setFirstLoadDelayMs(int ms) { invListG_firstLoadDelayMs = ms; }

// The state object is parented to the screen, so it lives and dies with the screen. Its signals
// keep the pager, the failure panel and the header current.
InvoiceListScreen::InvoiceListScreen(std::function<void(const QString &)> onSelect, QWidget *parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)), m_visit(new InvoiceListState(this)) {
  setObjectName(QStringLiteral("InvoiceListScreen"));
  connect(m_visit, &InvoiceListState::loadFinished, this, &InvoiceListScreen::loadFinished);
  connect(m_visit, &InvoiceListState::rowsChanged, this, [this] { refreshPager(); });
  connect(m_visit, &InvoiceListState::pageChanged, this, [this] { refreshPager(); });
  connect(m_visit, &InvoiceListState::offlineModeChanged, this, [this] { refreshHeader(); });
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(24, 12, 24, 12);
  col->setSpacing(10);
  // Card payments charged on the terminal whose sale has no invoice come first.
  auto *approvals = new CardApprovalsBanner(this);
  col->addWidget(approvals);
  // A sale posted from the card payments shows at once, and again once its upload has run.
  connect(approvals, &CardApprovalsBanner::salePosted, this, [this] {
    getSalesInvoiceList();
    auto *sync = Get::tryFind<InvoiceSyncController>();
    if (!sync || !sync->isSyncing.value()) return;
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(sync, &InvoiceSyncController::runFinished, this, [this, once] {
      QObject::disconnect(*once);
      getSalesInvoiceList();
    });
  });
  // Then refunds that are not finished: a tap opens the invoice, whose details finish it.
  m_unfinishedRefunds = new UnfinishedRefundsBanner(
      [this](const QString &name) {
        if (m_onSelect) m_onSelect(name);
      },
      this);
  col->addWidget(m_unfinishedRefunds);
  // Each new row set makes the banner count again.
  connect(m_visit, &InvoiceListState::rowsChanged, m_unfinishedRefunds, &UnfinishedRefundsBanner::recount);
  col->addWidget(buildSearchRow());
  col->addWidget(buildHeaderRow());
  // The table and the failure panel take the same stretch. refreshPager shows only one of them at
  // a time.
  col->addWidget(buildTable(), 1);
  col->addWidget(buildFailurePanel(), 1);
  // Lists rows that could not be read. It stays hidden until refreshPager gives it text.
  m_unreadable = invListTextLabel(QString(), 14, 600, this);
  m_unreadable->setObjectName(QStringLiteral("unreadableRows"));
  m_unreadable->setStyleSheet(style::text(dangerRed()));
  m_unreadable->hide();
  col->addWidget(m_unreadable);
  // Both refreshes run before any load, so the title, caption and pager show the starting state.
  // The load itself is deferred by the delay above. Because the screen is the timer's context, the
  // reload never runs after the screen is destroyed.
  refreshHeader();
  refreshPager();
  QTimer::singleShot(invListG_firstLoadDelayMs, this, [this] { getSalesInvoiceList(); });
}

InvoiceListScreen::~InvoiceListScreen() = default;

bool InvoiceListScreen::listsOfflineStore() const { return m_visit->listsOfflineStore(); }

QString InvoiceListScreen::searchText() const { return m_visit->searchText(); }

QString InvoiceListScreen::startDate() const { return m_visit->startDate(); }

QString InvoiceListScreen::endDate() const { return m_visit->endDate(); }

bool InvoiceListScreen::showsOfflineList() const { return m_visit->showsOfflineList(); }

QWidget *InvoiceListScreen::buildSearchRow() {
  auto *row = new QWidget(this);
  auto *l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(16);

  m_searchField = new QLineEdit(row);
  m_searchField->setObjectName(QStringLiteral("invoiceSearch"));
  m_searchField->setPlaceholderText(QStringLiteral("Search by Invoice Id"));
  m_searchField->addAction(QIcon(assetFile(QStringLiteral("assets/icons/svg/search.svg"))), QLineEdit::LeadingPosition);
  m_searchField->setFont(appFont(16));
  m_searchField->setMinimumWidth(260);
  m_searchField->setFixedHeight(44);
  QPalette p = m_searchField->palette();
  p.setColor(QPalette::Text, inkText());
  p.setColor(QPalette::PlaceholderText, hintGrey()); // 4.6:1 on the field's grey
  m_searchField->setPalette(p);
  m_searchField->setStyleSheet(style::sheet(QStringLiteral(
      "QLineEdit { background: @softFill; border: none; border-radius: 22px; padding-left: 8px; color: @inkText; }")));
  // The screen watches the field's focus events so the scanner can be turned off while the cashier
  // types.
  m_searchField->installEventFilter(this);
  // Every keystroke passes the whole text to the state.
  connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) { m_visit->setSearchText(text); });
  l->addWidget(m_searchField, 1);

  auto *orLabel = invListTextLabel(QStringLiteral("OR"), 16, 700, row);
  l->addWidget(orLabel);

  auto *dates = new QWidget(row);
  auto *dl = new QVBoxLayout(dates);
  dl->setContentsMargins(0, 0, 0, 0);
  dl->setSpacing(4);
  dl->addWidget(invListTextLabel(QStringLiteral("Select date"), 14, 600, dates));
  auto *pickers = new QHBoxLayout();
  pickers->setContentsMargins(0, 0, 0, 0);
  pickers->setSpacing(12);
  // A picker closed without a date clears its bound.
  m_startPicker = new CustomDatePicker([this](const QString &text) { m_visit->setStartDate(text); }, dates);
  m_startPicker->setObjectName(QStringLiteral("startDate"));
  m_startPicker->setOnClosedWithoutDate([this] {
    m_startPicker->clear();
    m_visit->setStartDate(QString());
  });
  m_endPicker = new CustomDatePicker([this](const QString &text) { m_visit->setEndDate(text); }, dates);
  m_endPicker->setObjectName(QStringLiteral("endDate"));
  m_endPicker->setOnClosedWithoutDate([this] {
    m_endPicker->clear();
    m_visit->setEndDate(QString());
  });
  pickers->addWidget(m_startPicker);
  pickers->addWidget(m_endPicker);
  pickers->addSpacing(8);
  pickers->addWidget(invListTextLabel(QStringLiteral("Scan Invoice ID :"), 14, 600, dates));
  // The scanner holds the keyboard while the search field does not: a scan is never typed into the search.
  m_scanner = new BarcodeScannerToggle([this](const QString &code) { onScanned(code); }, true, dates);
  m_scanner->setFixedWidth(60);
  pickers->addWidget(m_scanner);
  dl->addLayout(pickers);
  l->addWidget(dates);
  return row;
}

QWidget *InvoiceListScreen::buildHeaderRow() {
  m_header = new QWidget(this);
  m_header->setObjectName(QStringLiteral("invoiceListHeader"));
  m_headerLayout = new QHBoxLayout(m_header);
  m_headerLayout->setContentsMargins(0, 0, 0, 0);
  m_headerLayout->setSpacing(16);
  m_title = invListTextLabel(QString(), 24, 700, m_header);
  m_title->setObjectName(QStringLiteral("invoiceListTitle"));
  m_headerLayout->addWidget(m_title, 1);

  auto *pager = new QWidget(m_header);
  auto *pl = new QHBoxLayout(pager);
  pl->setContentsMargins(0, 0, 0, 0);
  m_pageLabel = invListTextLabel(QString(), 14, 500, pager);
  pl->addWidget(m_pageLabel);
  auto makeArrow = [&](const QString &text, const QString &name, const QString &accessible) {
    QToolButton *b = pagerArrow(text, name, accessible, pager);
    pl->addWidget(b);
    return b;
  };
  m_previous = makeArrow(QStringLiteral("\u2039"), QStringLiteral("previousPage"), QStringLiteral("Previous page"));
  m_next = makeArrow(QStringLiteral("\u203A"), QStringLiteral("nextPage"), QStringLiteral("Next page"));
  // The arrows do not check bounds themselves. refreshPager disables them when the state reports
  // no previous or next page.
  connect(m_previous, &QToolButton::clicked, this, [this] { m_visit->setPage(m_visit->page() - 1); });
  connect(m_next, &QToolButton::clicked, this, [this] { m_visit->setPage(m_visit->page() + 1); });
  m_headerLayout->addWidget(pager);

  auto *button = new AppThemeBtn(
      false, QString(),
      [this] {
        // The header is refreshed right after the switch so the title and caption match the list
        // now chosen.
        m_visit->toggleOfflineList();
        refreshHeader();
      },
      44, 200);
  button->setObjectName(QStringLiteral("switchInvoiceList"));
  m_switchButton = button;
  m_headerLayout->addWidget(button);
  // An upload run that completes reloads the list.
  m_syncButton = new InvoiceSyncBtn([this] { getSalesInvoiceList(); }, m_header);
  m_headerLayout->addWidget(m_syncButton);
  return m_header;
}

QWidget *InvoiceListScreen::buildTable() {
  m_model = new invoice_list::InvoiceDataTable(m_visit, this);
  m_table = new QTableView(this);
  m_table->setObjectName(QStringLiteral("invoiceTable"));
  m_table->setModel(m_model);
  // No selection, no editing and no keyboard focus: the table only reacts to a click.
  m_table->setSelectionMode(QAbstractItemView::NoSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setFocusPolicy(Qt::NoFocus);
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The fixed row height lets the height limits below be counted exactly: the 40 px header, then
  // the rows.
  m_table->verticalHeader()->setDefaultSectionSize(invListKRowHeight);
  m_table->horizontalHeader()->setFixedHeight(40);
  // Every column as wide as its widest text; the last takes what is left (a narrow window scrolls sideways).
  m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->horizontalHeader()->setSectionsClickable(false);
  m_table->horizontalHeader()->setFont(appFont(13, 700));
  m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_table->setFont(appFont(13, 500));
  m_table->setShowGrid(false);
  m_table->setWordWrap(false);
  m_table->setTextElideMode(Qt::ElideRight);
  // The maximum height fits a full page of rows plus the 1 px top and bottom borders from the
  // style sheet, so no vertical scroll bar is needed.
  m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_table->setMinimumHeight(40 + invListKRowHeight * 4);
  m_table->setMaximumHeight(40 + invListKRowHeight * invoice_list::InvoiceDataTable::kRowsPerPage + 2);
  m_table->setStyleSheet(style::sheet(QStringLiteral("QTableView { border: 1px solid @hairline; background: @pureWhite; color: @inkText; }"
                                        "QHeaderView::section { background: @pureWhite; color: @inkText; border: none;"
                                        " border-bottom: 1px solid @hairline; padding-left: 6px; }")));
  // Opens the clicked row's invoice. A row with no name passes an empty string to onSelect.
  connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
    const QString name = m_model->nameAt(index.row());
    if (m_onSelect) m_onSelect(name);
  });
  return m_table;
}

// Said in place of the table when a load gave no list, so a failure never reads as a day without sales.
QWidget *InvoiceListScreen::buildFailurePanel() {
  m_failure = new QWidget(this);
  m_failure->setObjectName(QStringLiteral("invoiceListFailed"));
  auto *l = new QVBoxLayout(m_failure);
  l->setContentsMargins(0, 24, 0, 0);
  l->setSpacing(12);
  m_failureText = invListTextLabel(QString(), 16, 600, m_failure);
  m_failureText->setObjectName(QStringLiteral("invoiceListFailure"));
  m_failureText->setTextFormat(Qt::PlainText);
  m_failureText->setWordWrap(true);
  m_failureText->setAlignment(Qt::AlignCenter);
  m_failureText->setStyleSheet(style::text(dangerRed()));
  l->addWidget(m_failureText);
  auto *retry = new AppThemeBtn(false, QStringLiteral("Try again"), [this] { getSalesInvoiceList(); }, 44, 160);
  retry->setObjectName(QStringLiteral("retryInvoiceList"));
  m_retry = retry;
  l->addWidget(retry, 0, Qt::AlignHCenter);
  l->addStretch(1);
  m_failure->hide();
  return m_failure;
}

void InvoiceListScreen::refreshHeader() {
  // In offline mode the whole header is hidden, including the pager and the upload button.
  m_header->setVisible(!m_visit->offlineMode());
  m_title->setText(m_visit->title());
  m_switchButton->setText(m_visit->switchCaption());
  m_switchButton->update();
}

void InvoiceListScreen::refreshPager() {
  // A non-empty load failure puts the failure panel in place of the table. It also clears the page
  // summary and the unreadable-rows text and disables both arrows, so nothing from an earlier list
  // stays in view.
  const QString failure = m_visit->loadFailure();
  const bool failed = !failure.isEmpty();
  m_failureText->setText(failure);
  m_failure->setVisible(failed);
  m_table->setVisible(!failed);
  m_pageLabel->setText(failed ? QString() : m_visit->pageSummary());
  m_unreadable->setText(failed ? QString() : m_visit->unreadableText());
  // The label shows only while it has text.
  m_unreadable->setVisible(!m_unreadable->text().isEmpty());
  m_previous->setEnabled(!failed && m_visit->hasPreviousPage());
  m_next->setEnabled(!failed && m_visit->hasNextPage());
}

void InvoiceListScreen::getSalesInvoiceList() { m_visit->reload(); }

void InvoiceListScreen::onScanned(const QString &code) {
  qCInfo(lcInvoicePages).noquote() << "scanned invoice number " + code;
  // Takes focus from whatever widget holds it before opening the scanned code. The code is passed
  // on as an invoice name without being looked up in the list.
  if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
  if (m_onSelect) m_onSelect(code);
}

void InvoiceListScreen::onSearchFocus(bool focused) {
  // Repeated focus events with no change are ignored, so the scanner is only switched on a real
  // change.
  if (focused == m_searchFocused) return;
  m_searchFocused = focused;
  qCInfo(lcInvoicePages) << (focused ? "TextField is focused" : "TextField is unfocused");
  // The scanner is off while the search field has focus and back on once it loses it.
  m_scanner->setScannerOn(!focused);
}

bool InvoiceListScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_searchField && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    onSearchFocus(event->type() == QEvent::FocusIn);
  // Only watches events; it never consumes them.
  return QWidget::eventFilter(watched, event);
}

void InvoiceListScreen::mousePressEvent(QMouseEvent *event) {
  // A tap outside any control takes the keyboard away from the field that has it.
  if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  QWidget::mousePressEvent(event);
}
