/*
 * Shows the transactions that CashController holds for one safe or drawer. TransactionsModel reads
 * the controller's transactions list on each query and holds no rows of its own.
 * CashManagementTransactions builds the caption, the Reload button and a read-only table over that
 * model, and starts the controller's load for its id. The model and the widget both listen to the
 * same transactions observable: the model resets the table, and the widget switches between the
 * empty caption and the table. A load started by Reload therefore reaches the screen only through
 * that observable.
 */
#include "app/pages/cashmanagement_screen/custom_widgets/transactions.h"

#include "app/components/app_assets.h"
#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/pages/cashmanagement_screen/custom_widgets/drawer_open_close_form_dialog.h"
#include "core/real_text.h"
#include "core/registry.h"
#include "core/task.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The column order here is the order of the switch in data(): index 0 is the date and index 5 the
// expected amount.
const QStringList kColumns{QStringLiteral("Date & Time"), QStringLiteral("Transaction #"),
                           QStringLiteral("Transaction Type"), QStringLiteral("User"), QStringLiteral("Amount"),
                           QStringLiteral("Expected Amount")};
}

// Any change to the list, whatever its size, resets the whole model, so the view asks again for
// every count and cell; no rows are inserted or removed one by one.
TransactionsModel::TransactionsModel(CashController *cash, QObject *parent) : QAbstractTableModel(parent), m_cash(cash) {
  connect(&cash->transactions, &ObservableBase::changed, this, [this] {
    beginResetModel();
    endResetModel();
  });
}

// A flat table: a valid parent has no children. Once the controller is gone, the QPointer is null
// and the table reports zero rows.
int TransactionsModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() || !m_cash ? 0 : int(m_cash->transactions().size());
}
int TransactionsModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(kColumns.size()); }

QVariant TransactionsModel::data(const QModelIndex &index, int role) const {
  // Guards against a row that is past the end of the list, which can be asked for between a change
  // to the list and the reset that follows it.
  if (!m_cash || !index.isValid() || index.row() >= m_cash->transactions().size()) return {};
  const TransactionData &t = m_cash->transactions()[index.row()];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
    case 0: return t.formattedDate;
    case 1: return t.name;
    case 2: return t.type;
    case 3: return t.modifiedBy;
    // The two money columns are the amount text prefixed with '$'; for example, an amount whose
    // text is "12.50" shows as "$12.50".
    case 4: return QString(QLatin1Char('$') + realText(t.amount));
    case 5: return QString(QLatin1Char('$') + realText(t.expectedAmount));
    }
  }
  // The font is chosen by column alone: the amount and expected amount (columns 4 and 5) are bold
  // at weight 700, and the other columns are regular.
  if (role == Qt::FontRole) return appFont(14, index.column() >= 4 ? 700 : 400);
  if (role == Qt::ForegroundRole) return pureBlack();
  return {};
}

QVariant TransactionsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only the horizontal header has data; the vertical header is hidden by the widget anyway.
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumns.size()) return {};
  if (role == Qt::DisplayRole) return kColumns[section];
  if (role == Qt::FontRole) return appFont(14, 700);
  return {};
}

// The controller is looked up once, through the registry. The model is given the table as its
// parent, so it is deleted along with the table.
CashManagementTransactions::CashManagementTransactions(const QString &id, QWidget *parent)
    : QWidget(parent), m_cash(Get::find<CashController>()), m_id(id) {
  setObjectName(QStringLiteral("CashManagementTransactions"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto *row = new QHBoxLayout();
  m_caption = new QLabel(this);
  m_caption->setObjectName(QStringLiteral("transactionsCaption"));
  m_caption->setFont(appFont(15, 600));
  m_caption->setStyleSheet(style::text(pureBlack()));
  auto *reloadButton = new QPushButton(QIcon(assetFile(QStringLiteral("assets/icons/svg/refresh.svg"))),
                                       QStringLiteral("Reload"), this);
  reloadButton->setObjectName(QStringLiteral("reloadButton"));
  reloadButton->setFont(appFont(13, 700));
  reloadButton->setCursor(Qt::PointingHandCursor);
  reloadButton->setStyleSheet(
      style::sheet(QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border-radius: 8px; padding: 6px 14px; }")));
  connect(reloadButton, &QPushButton::clicked, this, &CashManagementTransactions::reload);
  row->addWidget(m_caption);
  row->addStretch(1);
  row->addWidget(reloadButton);
  column->addLayout(row);
  m_table = new QTableView(this);
  m_table->setObjectName(QStringLiteral("transactionsTable"));
  // The table only displays rows: it allows no selection and no editing.
  m_table->setModel(new TransactionsModel(m_cash, m_table));
  m_table->verticalHeader()->hide();
  m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_table->setSelectionMode(QAbstractItemView::NoSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setStyleSheet(style::sheet(QStringLiteral("QTableView { background: @pureWhite; color: @pureBlack; gridline-color: @hairline; }"
                                        "QHeaderView::section { background: @panelFill; color: @pureBlack; padding: 6px; }")));
  column->addWidget(m_table, 1);
  column->addStretch(); // keeps the caption on top while the table is hidden
  // Both refresh() and the model react to the same change. refresh() runs once straight away, so
  // the caption matches whatever list the controller already holds before the load for this id has
  // finished.
  connect(&m_cash->transactions, &ObservableBase::changed, this, &CashManagementTransactions::refresh);
  refresh();
  reload();
}

void CashManagementTransactions::reload() {
  // Without a controller, Reload does nothing. The result reaches the screen through the
  // transactions observable rather than through this call.
  if (m_cash) startTask(m_cash->loadSafeDrawerTransactions(this, m_id), "transactions load");
}

void CashManagementTransactions::refresh() {
  // The list counts as empty when there is no controller or no rows. In that case only the "No
  // transactions found!" caption shows and the table is hidden.
  const bool empty = !m_cash || m_cash->transactions().isEmpty();
  m_caption->setText(empty ? QStringLiteral("No transactions found!") : QStringLiteral("Latest 15 transactions:"));
  m_table->setVisible(!empty);
}
