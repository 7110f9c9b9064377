/*
 * Turns the screen's Fields into one paged table. InvoiceDataTable maps a list of rows to columns
 * and cell texts for either tab. StockReconciliationTable keeps the last Fields: setFields
 * rebuilds the strip of back-office page buttons and redraws the current local page. There are two
 * kinds of paging. Strip buttons ask the owner for another inventory page through onPageChange.
 * The < and > buttons move through the rows already held, kRowsPerPage at a time. A delete button
 * gives the owner a counted list without that item.
 */
#include "app/pages/stock_reconciliation/stock_reconciliation_table.h"

#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "app/controller/stock_reconciliation/stock_reconciliation_controller.h"
#include "app/pages/stock_reconciliation/remote_image.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QVBoxLayout>

InvoiceDataTable::InvoiceDataTable(QList<InventoryRow> rows, bool countedTab, QString room)
    : m_rows(std::move(rows)), m_counted(countedTab), m_room(std::move(room)) {}

// The counted tab has 7 columns, with the image at 1 and Actions at 6; the items tab has 6, with
// the image at 2 and no actions. imageColumn and actionsColumn must match these positions.
QStringList InvoiceDataTable::columns() const {
  if (m_counted)
    return {QStringLiteral("Item Name"),   QStringLiteral("Item image"),    QStringLiteral("Item Group"),
            QStringLiteral("Stock"),       QStringLiteral("Scanned Qty"),   QStringLiteral("Selling Price"),
            QStringLiteral("Actions")};
  return {QStringLiteral("Item Code"),  QStringLiteral("Item Name"), QStringLiteral("Item image"),
          QStringLiteral("Item Group"), QStringLiteral("Stock"),     QStringLiteral("Selling Price")};
}

QString InvoiceDataTable::cellText(int r, int column) const {
  const InventoryRow &row = m_rows[r];
  const QString name = StockReconciliationController::shortName(row.name);
  const QString &group = row.itemGroup;
  const QString &stock = row.roomStock(m_room);
  // A missing price reads "$ 0".
  const QString price = QStringLiteral("$ ") + row.sellingPrice.value_or(QStringLiteral("0"));
  if (m_counted) {
    switch (column) {
    case 0: return name;
    case 2: return group;
    case 3: return stock;
    // A counted row without a count shows an empty cell.
    case 4: return row.counted ? QString::number(*row.counted) : QString();
    case 5: return price;
    default: return QString();
    }
  }
  switch (column) {
  case 0: return row.itemCode;
  case 1: return name;
  case 3: return group;
  case 4: return stock;
  case 5: return price;
  default: return QString();
  }
}

StockReconciliationTable::StockReconciliationTable(Fields fields, QWidget *parent) : QWidget(parent) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea(this);
  // 58 pixels fit one row of 50-pixel page buttons plus the horizontal scroll bar, since vertical
  // scrolling is off.
  scroll->setFixedHeight(58);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_strip = new QWidget(scroll);
  m_stripLayout = new QHBoxLayout(m_strip);
  m_stripLayout->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(m_strip);
  column->addWidget(scroll);
  m_table = new QTableWidget(this);
  m_table->verticalHeader()->hide();
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setSelectionMode(QAbstractItemView::NoSelection);
  m_table->setAlternatingRowColors(true);
  m_table->setFocusPolicy(Qt::NoFocus);
  m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_table->horizontalHeader()->setStyleSheet(
      style::sheet(QStringLiteral("QHeaderView::section { background: @appColor; color: @pureWhite; }")));
  m_table->verticalHeader()->setDefaultSectionSize(44);
  column->addWidget(m_table, 1);
  auto *controls = new QHBoxLayout;
  m_pageLabel = new QLabel(this);
  m_pageLabel->setTextFormat(Qt::PlainText);
  m_previous = new QToolButton(this);
  m_previous->setText(QStringLiteral("<"));
  m_next = new QToolButton(this);
  m_next->setText(QStringLiteral(">"));
  controls->addStretch(1);
  controls->addWidget(m_pageLabel);
  controls->addWidget(m_previous);
  controls->addWidget(m_next);
  column->addLayout(controls);
  connect(m_previous, &QToolButton::clicked, this, [this] { showTablePage(m_tablePage - 1); });
  connect(m_next, &QToolButton::clicked, this, [this] { showTablePage(m_tablePage + 1); });
  // setFields runs last, after every widget it touches exists.
  setFields(std::move(fields));
}

void StockReconciliationTable::setFields(Fields fields) {
  // m_tablePage is kept across new Fields and clamped in showTablePage, so a shorter list lands on
  // its last page.
  m_fields = std::move(fields);
  rebuildPageStrip();
  showTablePage(m_tablePage);
}

void StockReconciliationTable::rebuildPageStrip() {
  // Old buttons are deleted later, because the click that led here may be running in one of them;
  // the layout items are deleted now.
  for (auto *b : m_pageButtons) b->deleteLater();
  m_pageButtons.clear();
  while (auto *item = m_stripLayout->takeAt(0)) delete item;
  const bool show = !m_fields.countedTab && m_fields.totalPages >= 2;
  // The strip sits in the scroll area's viewport, so two parents up is the scroll area itself, and
  // the whole strip is hidden or shown.
  m_strip->parentWidget()->parentWidget()->setVisible(show);
  if (!show) return;
  for (int n = 1; n <= m_fields.totalPages; ++n) {
    auto *b = new QToolButton(m_strip);
    b->setText(QString::number(n));
    b->setFixedSize(50, 50);
    const bool current = n == m_fields.currentPage;
    b->setStyleSheet(current ? style::sheet(QStringLiteral("background: @lightBorder; font-weight: 700;"))
                             : style::sheet(QStringLiteral("background: @softFill;")));
    // A click only reports the page number, from 1; the highlight moves when the owner sends new
    // Fields with that currentPage.
    connect(b, &QToolButton::clicked, this, [this, n] {
      if (m_fields.onPageChange) m_fields.onPageChange(n);
    });
    m_stripLayout->addWidget(b);
    m_pageButtons.append(b);
  }
  m_stripLayout->addStretch(1);
}

void StockReconciliationTable::showTablePage(int page) {
  const QList<InventoryRow> rows = [&] {
    // The items tab leaves out every row whose id is already in the counted list, so an item
    // appears in just one tab.
    if (m_fields.countedTab) return m_fields.countedList;
    QList<InventoryRow> out;
    for (const InventoryRow &row : m_fields.rows)
      if (!StockReconciliationController::containsId(m_fields.countedList, row.id)) out.append(row);
    return out;
  }();
  const InvoiceDataTable source(rows, m_fields.countedTab, m_fields.room);
  const int count = source.rowCount();
  // Example: 23 rows give pages = (23 + 9) / 10 = 3; a request for page 5 is clamped to 2, first =
  // 20 and last = 23, and the label reads "21-23 of 23". No rows give one empty page, an empty
  // label and both arrows disabled.
  const int pages = std::max(1, (count + kRowsPerPage - 1) / kRowsPerPage);
  m_tablePage = std::clamp(page, 0, pages - 1);
  const int first = m_tablePage * kRowsPerPage;
  const int last = std::min(count, first + kRowsPerPage);

  m_table->clear();
  const QStringList columns = source.columns();
  m_table->setColumnCount(int(columns.size()));
  m_table->setHorizontalHeaderLabels(columns);
  m_table->setRowCount(last - first);
  for (int r = first; r < last; ++r) {
    const int shown = r - first;
    for (int c = 0; c < columns.size(); ++c) {
      // Image and actions cells hold widgets rather than items; cellText returns "" for them
      // anyway.
      if (c == source.imageColumn()) {
        m_table->setCellWidget(shown, c, new RemoteImage(source.row(r).image, 35));
      } else if (c == source.actionsColumn()) {
        auto *remove = new QToolButton;
        remove->setObjectName(QStringLiteral("deleteCounted"));
        remove->setText(QStringLiteral("\u2715"));
        remove->setStyleSheet(style::text(dangerRed()));
        remove->setAutoRaise(true);
        // The id is captured rather than the row index, so the button removes that item, and any
        // duplicate with the same id, from a copy of the list.
        const QString id = source.row(r).id;
        connect(remove, &QToolButton::clicked, this, [this, id] {
          QList<InventoryRow> kept = m_fields.countedList;
          kept.removeIf([&](const InventoryRow &row) { return row.id == id; });
          if (m_fields.onCountedListChange) m_fields.onCountedListChange(kept);
        });
        m_table->setCellWidget(shown, c, remove);
      } else {
        m_table->setItem(shown, c, new QTableWidgetItem(source.cellText(r, c)));
      }
    }
  }
  m_pageLabel->setText(count == 0 ? QString() : QStringLiteral("%1-%2 of %3").arg(first + 1).arg(last).arg(count));
  m_previous->setEnabled(m_tablePage > 0);
  m_next->setEnabled(m_tablePage < pages - 1);
}

QToolButton *StockReconciliationTable::deleteButton(int shownRow) const {
  // 6 is the counted tab's actions column; the items tab and any row outside the shown page give
  // nullptr.
  const int actions = m_fields.countedTab ? 6 : -1;
  if (actions < 0 || shownRow < 0 || shownRow >= m_table->rowCount()) return nullptr;
  return qobject_cast<QToolButton *>(m_table->cellWidget(shownRow, actions));
}
