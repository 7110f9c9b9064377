/*
 * Shows an item's warehouse stock as a paged, read-only table, or a centred message when there are
 * no rows. availabilityRows turns the controller's stock rows into five texts each. refresh
 * rebuilds the AvalabilitySource from the controller's current value and returns to page 0; it
 * runs at construction and again whenever detailStockRows reports a change. showPage fills up to
 * kRowsPerPage rows for the requested page after clamping the page number, then updates the range
 * label and the arrow buttons.
 */
#include "app/pages/sales_screen/product_details/availability.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "app/controller/sales_controller/product_details_controller.h"
#include "core/registry.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

// The order must match the cell order built in availabilityRows, and the count must equal kColumns
// (5).
QStringList AvalabilitySource::columns() {
  return {QStringLiteral("Warehouse"), QStringLiteral("In Stock"), QStringLiteral("On Order"),
          QStringLiteral("Transfer In"), QStringLiteral("Transfer Out")};
}

namespace {
// The item detail's stock rows as the table's texts ("null" where a row has no value).
QList<QStringList> availabilityRows(const QList<ItemStockRow> &rows) {
  QList<QStringList> out;
  for (const ItemStockRow &row : rows) {
    QStringList cells;
    // The cells follow the column order. An absent value becomes the text "null", so every row has
    // exactly five cells.
    for (const std::optional<QString> &v : {row.warehouse, row.stock, row.onOrder, row.transferIn, row.transferOut})
      cells << v.value_or(QStringLiteral("null"));
    out.append(cells);
  }
  return out;
}
} // namespace

// Without a controller given or registered, m_details stays null, no change signal is connected,
// and the widget always shows the empty page.
Availability::Availability(ProductDetailsController *details, QWidget *parent)
    : QWidget(parent), m_details(details ? details : Get::tryFind<ProductDetailsController>()) {
  setObjectName(QStringLiteral("Availability"));
  // The extra 40 pixels over the table's fixed kHeight leave room for the page controls under it.
  setFixedHeight(kHeight + 40);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  m_stack = new QStackedWidget(this);
  column->addWidget(m_stack);

  // The stack's page order matters: index 0 is this message and index 1 is the table page, as
  // refresh expects.
  m_empty = new QLabel(QStringLiteral("No Availability available"), m_stack);
  m_empty->setTextFormat(Qt::PlainText);
  m_empty->setAlignment(Qt::AlignCenter);
  m_stack->addWidget(m_empty);

  auto *tablePage = new QWidget(m_stack);
  auto *tableColumn = new QVBoxLayout(tablePage);
  tableColumn->setContentsMargins(0, 0, 0, 0);
  m_table = new QTableWidget(0, AvalabilitySource::kColumns, tablePage);
  m_table->setHorizontalHeaderLabels(AvalabilitySource::columns());
  m_table->verticalHeader()->hide();
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setSelectionMode(QAbstractItemView::NoSelection);
  m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_table->horizontalHeader()->setStyleSheet(
      style::sheet(QStringLiteral("QHeaderView::section { background: @appColor; color: @pureWhite; }")));
  m_table->setFixedHeight(kHeight);
  tableColumn->addWidget(m_table);
  auto *controls = new QHBoxLayout;
  m_pageLabel = new QLabel(tablePage);
  m_pageLabel->setTextFormat(Qt::PlainText);
  m_previous = new QToolButton(tablePage);
  m_previous->setText(QStringLiteral("<"));
  m_next = new QToolButton(tablePage);
  m_next->setText(QStringLiteral(">"));
  controls->addStretch(1);
  controls->addWidget(m_pageLabel);
  controls->addWidget(m_previous);
  controls->addWidget(m_next);
  tableColumn->addLayout(controls);
  m_stack->addWidget(tablePage);

  connect(m_previous, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
  connect(m_next, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
  if (m_details) connect(&m_details->detailStockRows, &ObservableBase::changed, this, &Availability::refresh);
  refresh();
}

void Availability::refresh() {
  // The source is replaced whole on every change, not merged with the old rows.
  m_source = AvalabilitySource(m_details ? availabilityRows(m_details->detailStockRows.value()) : QList<QStringList>());
  m_stack->setCurrentIndex(m_source.rowCount() == 0 ? 0 : 1);
  showPage(0);
}

void Availability::showPage(int page) {
  const int count = m_source.rowCount();
  // The page count is rounded up. 23 rows give (23 + 9) / 10 = 3 pages. 0 rows still count as 1
  // page, so the clamp range below is never empty.
  const int pages = std::max(1, (count + kRowsPerPage - 1) / kRowsPerPage);
  // Out-of-range requests are pulled back: -1 becomes 0, and 5 becomes 2 when there are 3 pages.
  m_page = std::clamp(page, 0, pages - 1);
  const int first = m_page * kRowsPerPage;
  // For 23 rows on page 2, first is 20 and last is 23, so 3 rows are shown and the label reads
  // "21-23 of 23".
  const int last = std::min(count, first + kRowsPerPage);
  m_table->setRowCount(last - first);
  for (int i = first; i < last; ++i) {
    const QStringList cells = m_source.getRow(i);
    for (int c = 0; c < cells.size(); ++c) {
      // Each cell is a new item that the table takes ownership of, replacing the item shown on the
      // previous page.
      auto *cell = new QTableWidgetItem(cells[c]);
      cell->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
      m_table->setItem(i - first, c, cell);
    }
  }
  // With no rows the label is empty; the empty page is in front anyway.
  m_pageLabel->setText(count == 0 ? QString()
                                  : QStringLiteral("%1-%2 of %3").arg(first + 1).arg(last).arg(count));
  // The arrows are disabled at the first and last pages, so clicks never have to rely on the
  // clamp.
  m_previous->setEnabled(m_page > 0);
  m_next->setEnabled(m_page < pages - 1);
}
