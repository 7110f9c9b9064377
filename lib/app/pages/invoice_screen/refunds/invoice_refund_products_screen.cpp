/*
 * Shows the refund's first step and reads and writes every choice through the shared
 * RefundController. The constructor lays out the step frame with a back link and a "Loading..."
 * label, then starts a coroutine that loads the invoice. On failure the label turns into an error
 * message; on success showLoaded builds the body: invoice heading, customer lines, notices, the
 * item table, the totals box and the next button. It then connects the controller's refundItems,
 * subTotal and refundTotal observables to refreshSelection and refreshTotals. Row r of the table,
 * m_rows[r] and refundItemAt(r) all refer to the same line, so the row controls read the
 * controller's current item when they are clicked.
 */
#include "app/pages/invoice_screen/refunds/invoice_refund_products_screen.h"

#include "app/components/step_frame.h"
#include "app/components/colors.h"
#include "app/components/elided_label.h"
#include "app/components/app_style.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "core/common_method.h"
#include "core/money.h"
#include "core/registry.h"
#include "core/shown_text.h"
#include "core/task.h"
#include "utils/local_storage/refund_reference_store.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>

// With QtInfoMsg as the threshold, this category prints info messages and above, while debug
// output stays off unless enabled in the logging rules.
Q_LOGGING_CATEGORY(lcRefundItems, "pos.refund.items", QtInfoMsg)

namespace {

// Used both as the table's default row height and in the fixed-height sum in dataChange, so the
// two always agree.
constexpr int kRefundRowHeight = 56;
constexpr int kRefundVisibleRows = 5;

// One labelled value: the label, " : ", then the value in bold (nothing for an absent value).
QLabel *refundRichLine(const QString &label, const std::optional<QString> &value, bool wrap = true) {
  QString html = label.toHtmlEscaped() + QStringLiteral(" : ");
  if (value) html += QStringLiteral("<b>") + shown_text::neutralised(*value).toHtmlEscaped() + QStringLiteral("</b>");
  auto *l = new QLabel(html);
  l->setTextFormat(Qt::RichText);
  l->setWordWrap(wrap);
  l->setStyleSheet(style::text(inkText(), 15));
  return l;
}

// A fixed 32x32 size with a 16px radius draws a circle. The object name carries the row index so
// each row's button can be found.
QPushButton *refundRoundButton(const QString &text, const QString &name) {
  auto *b = new QPushButton(text);
  b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(32, 32);
  b->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border-radius: 16px; font-size: 18px;"
                                  " font-weight: 700; }")));
  return b;
}

} // namespace

// The controller comes from the registry and is shared, not owned by the screen. m_invoiceName is
// set in the initialiser list because startLoading reads it.
InvoiceRefundProductsScreen::InvoiceRefundProductsScreen(QString invoiceName, std::function<void()> onBack,
                                                         std::function<void()> onNext, QWidget *parent)
    : QWidget(parent), m_invoiceName(std::move(invoiceName)), m_onBack(std::move(onBack)), m_onNext(std::move(onNext)) {
  setObjectName(QStringLiteral("InvoiceRefundProductsScreen"));
  m_refund = Get::find<RefundController>();

  const StepFrame frame =
      layOutStep(this, QStringLiteral("Invoice Details"), QStringLiteral("refundBackToDetails"), QStringLiteral("refundItemsPage"));
  m_back = frame.back;
  // The back link works from the start, so the page can be left while loading or after a failure.
  connect(m_back, &QPushButton::clicked, this, [this] {
    if (m_onBack) m_onBack();
  });
  m_content = frame.content;
  m_loading = new QLabel(QStringLiteral("Loading..."));
  m_loading->setObjectName(QStringLiteral("refundLoading"));
  m_loading->setAlignment(Qt::AlignCenter);
  m_loading->setStyleSheet(style::text(mutedText(), 16));
  // Stretch 1 lets the label fill the content area, and the AlignCenter above centres the text in
  // it.
  m_content->addWidget(m_loading, 1);

  startLoading();
}

void InvoiceRefundProductsScreen::startLoading() {
  if (m_invoiceName.isEmpty()) return; // nothing to load: "Loading..." stays
  // The QPointer becomes null if the screen is destroyed, which the coroutine checks before and
  // after its wait.
  QPointer<InvoiceRefundProductsScreen> self(this);
  // The coroutine takes the screen as a parameter: a lambda's captures would not outlive its first suspension.
  startLater(
      [self] {
        return [](QPointer<InvoiceRefundProductsScreen> screen) -> QCoro::Task<void> {
          if (!screen) co_return;
          QCoro::Task<bool> loading = screen->m_refund->loadInvoiceDetails(screen, screen->m_invoiceName);
          const bool ok = co_await std::move(loading);
          // The screen may have been closed during the await, so nothing on it is touched unless
          // it still exists.
          if (!screen) co_return;
          if (!ok) {
            qCWarning(lcRefundItems) << "the invoice to refund could not be loaded";
            // loadFailure() supplies the cause; showFailure substitutes a generic sentence when it
            // is empty.
            screen->showFailure(screen->m_refund->loadFailure());
            co_return;
          }
          screen->showLoaded();
        }(self);
      },
      "refund invoice load");
}

void InvoiceRefundProductsScreen::showFailure(const QString &cause) {
  // What failed and why in place of "Loading...": the back link leaves the page; nothing can be refunded.
  m_loading->setText(QStringLiteral("Failed to load invoice!!!"));
  m_loading->setStyleSheet(style::text(inkText(), 18, 600));
  // An empty cause falls back to a fixed sentence, so the second line is never blank.
  m_failure = new QLabel(cause.isEmpty() ? QStringLiteral("The invoice could not be loaded.") : cause);
  m_failure->setObjectName(QStringLiteral("refundLoadFailure"));
  m_failure->setWordWrap(true);
  m_failure->setAlignment(Qt::AlignCenter);
  m_failure->setStyleSheet(style::text(dangerRed(), 15, 600));
  // Both lines together, centred on the page.
  m_content->setStretchFactor(m_loading, 0);
  // Inserting at the loading label's index places this stretch above it; the addStretch below
  // balances it.
  m_content->insertStretch(m_content->indexOf(m_loading), 1);
  m_content->addWidget(m_failure);
  m_content->addStretch(1);
  m_failure->show();
}

// m_loaded is set first and the invoice is read once; the refresh slots are connected only at the
// end, after every widget they use exists.
void InvoiceRefundProductsScreen::showLoaded() {
  m_loaded = true;
  m_loading->hide();
  const RefundInvoice &invoice = m_refund->invoice();

  m_body = new QWidget;
  auto *col = new QVBoxLayout(m_body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto *heading = new QLabel(QStringLiteral("Refund Invoice"));
  heading->setStyleSheet(style::text(mutedText(), 16));
  col->addWidget(heading);
  auto *title = new QLabel(shown_text::neutralised(invoice.title));
  title->setTextFormat(Qt::PlainText);
  title->setObjectName(QStringLiteral("refundInvoiceTitle"));
  title->setWordWrap(true);
  title->setStyleSheet(style::text(inkText(), 24, 700));
  col->addWidget(title);
  auto *numbers = new QHBoxLayout;
  numbers->addWidget(refundRichLine(QStringLiteral("Invoice Number"), invoice.name, false));
  numbers->addStretch();
  numbers->addWidget(refundRichLine(QStringLiteral("Invoice Date"), invoice.detail.formatted_date, false));
  col->addLayout(numbers);
  // A guest sale shows one "Guest" line; only the other branch reads invoice.customer.
  if (invoice.guestSale()) {
    col->addWidget(refundRichLine(QStringLiteral("Customer"), QStringLiteral("Guest")));
  } else {
    col->addWidget(refundRichLine(QStringLiteral("Customer Name"), invoice.customer->customerName));
    col->addWidget(refundRichLine(QStringLiteral("Customer Email"), invoice.customer->emailId));
    col->addWidget(refundRichLine(QStringLiteral("Customer Mobile"), invoice.customer->mobileNo));
  }
  // A refund of this invoice whose outcome is not known yet: the next one checks with the back office first.
  if (RefundReferenceStore::pending(m_invoiceName)) {
    auto *doubt = new QLabel(QStringLiteral("A refund of this invoice may already have been made. The next refund checks "
                                            "with the back office first and shows that refund if it was made."));
    doubt->setObjectName(QStringLiteral("refundInDoubt"));
    doubt->setWordWrap(true);
    doubt->setTextFormat(Qt::PlainText);
    doubt->setStyleSheet(style::sheet(QStringLiteral("color: @inkText; background: @noticeFill; border: 1px solid @noticeBorder; border-radius: 6px;"
                                        " padding: 8px; font-size: 14px;")));
    col->addWidget(doubt);
  }
  // Lines whose item neither the catalogue nor the back office knows: their taxes were shared by amount.
  if (const QString note = m_refund->sharedByAmountNote(); !note.isEmpty()) {
    auto *byAmount = new QLabel(note);
    byAmount->setObjectName(QStringLiteral("refundTaxesByAmount"));
    byAmount->setWordWrap(true);
    byAmount->setTextFormat(Qt::PlainText);
    byAmount->setStyleSheet(style::sheet(QStringLiteral("color: @inkText; background: @noticeFill; border: 1px solid @noticeBorder; border-radius: 6px;"
                                           " padding: 8px; font-size: 14px;")));
    col->addWidget(byAmount);
  }
  // A heading of its own, one colon: the labelled lines above add " : " before their values.
  auto *selectHeading = new QLabel(QStringLiteral("Select items to refund:"));
  selectHeading->setObjectName(QStringLiteral("refundSelectHeading"));
  selectHeading->setTextFormat(Qt::PlainText);
  selectHeading->setStyleSheet(style::text(inkText(), 15));
  col->addWidget(selectHeading);

  // Columns: 0 checkbox, 1 name and group widget, 2 name/ID, 3 SKU, 4 quantity controls, 5 price,
  // 6 total. Columns 0 and 4 are filled by buildRowControls.
  m_table = new QTableWidget(0, 7);
  m_table->setObjectName(QStringLiteral("refundItemsTable"));
  m_table->setHorizontalHeaderLabels({QString(), QStringLiteral("Product Details"), QStringLiteral("Name/ID"),
                                      QStringLiteral("SKU"), QStringLiteral("Qty Available For Refund"),
                                      QStringLiteral("Price"), QStringLiteral("Total Price")});
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setDefaultSectionSize(kRefundRowHeight);
  // Editing, selection and focus are off, so the only input comes from the cell widgets' checkbox
  // and buttons.
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setSelectionMode(QAbstractItemView::NoSelection);
  m_table->setFocusPolicy(Qt::NoFocus);
  m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Column 0 stays 48px wide for the checkbox and column 4 fits the minus/quantity/plus group; the
  // remaining columns share what is left.
  m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  m_table->setColumnWidth(0, 48);
  m_table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::ResizeToContents);
  m_table->setStyleSheet(style::sheet(QStringLiteral("QTableWidget { background: @pureWhite; color: @inkText; border: 1px solid @hairline;"
                                        " border-radius: 10px; font-size: 14px; }"
                                        " QHeaderView::section { background: @panelFill; color: @inkText; font-weight: 700;"
                                        " border: none; padding: 6px; }")));
  col->addWidget(m_table);

  auto *totals = new QWidget;
  totals->setObjectName(QStringLiteral("refundTotalsBox"));
  totals->setStyleSheet(style::sheet(QStringLiteral("#refundTotalsBox { background: @panelFill; border-radius: 8px; }")));
  auto *tcol = new QVBoxLayout(totals);
  m_subTotal = new QLabel;
  m_subTotal->setObjectName(QStringLiteral("refundSubTotal"));
  m_subTotal->setTextFormat(Qt::RichText);
  auto *divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(style::sheet(QStringLiteral("background: @inkText; min-height: 3px; max-height: 3px; border: none;")));
  m_finalTotal = new QLabel;
  m_finalTotal->setObjectName(QStringLiteral("refundFinalTotal"));
  m_finalTotal->setTextFormat(Qt::RichText);
  tcol->addWidget(m_subTotal);
  // A nested layout of its own, so refreshTotals can empty and refill just the rows between the
  // sub total and the final total.
  m_parts = new QVBoxLayout;
  m_parts->setContentsMargins(0, 0, 0, 0);
  m_parts->setSpacing(2);
  tcol->addLayout(m_parts);
  tcol->addWidget(divider);
  tcol->addWidget(m_finalTotal);
  totals->setMinimumWidth(300);
  col->addWidget(totals, 0, Qt::AlignRight);

  // The hint and the next button are never both shown: refreshSelection shows the hint with no
  // lines selected and the button otherwise.
  m_selectHint = new QLabel(QStringLiteral("Select Items To Refund"));
  m_selectHint->setObjectName(QStringLiteral("refundSelectHint"));
  m_selectHint->setStyleSheet(style::text(mutedText(), 16, 600));
  m_next = new QPushButton;
  m_next->setObjectName(QStringLiteral("refundSelectedButton"));
  m_next->setCursor(Qt::PointingHandCursor);
  m_next->setMinimumHeight(44);
  m_next->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border-radius: 8px; font-size: 16px;"
                                       " font-weight: 700; padding: 8px 20px; }")));
  // The count is not checked here because the button is only visible while at least one line is
  // selected.
  connect(m_next, &QPushButton::clicked, this, [this] {
    if (m_onNext) m_onNext();
  });
  col->addWidget(m_selectHint, 0, Qt::AlignRight);
  col->addWidget(m_next, 0, Qt::AlignRight);
  col->addStretch();
  m_content->addWidget(m_body);

  // Any change to the items reruns the checkbox and count display; either total changing rebuilds
  // the whole totals box.
  connect(&m_refund->refundItems, &ObservableBase::changed, this, [this] { refreshSelection(); });
  connect(&m_refund->subTotal, &ObservableBase::changed, this, [this] { refreshTotals(); });
  connect(&m_refund->refundTotal, &ObservableBase::changed, this, [this] { refreshTotals(); });
  // Rows must exist before the first refreshSelection, which walks m_rows.
  dataChange();
  refreshSelection();
  refreshTotals();
  m_body->show();
}

// Rebuilds every row from the invoice's lines. m_rows is cleared and refilled in row order, so its
// index stays equal to the table row and to refundItemAt's index.
void InvoiceRefundProductsScreen::dataChange() {
  const QList<InvoiceLine> &lines = m_refund->invoice().lines;
  const int rows = int(lines.size());
  m_table->setRowCount(rows);
  m_rows.clear();
  for (int r = 0; r < rows; ++r) {
    const InvoiceLine &entry = lines[r];
    auto *details = new QWidget;
    auto *dcol = new QVBoxLayout(details);
    dcol->setContentsMargins(6, 2, 6, 2);
    dcol->setSpacing(0);
    // The back office's texts, each on its line.
    auto *name = new ElidedLabel(shown_text::neutralised(entry.itemName), 1);
    name->setTextColor(inkText());
    auto *group = new QLabel(shown_text::neutralised(entry.itemGroup));
    group->setTextFormat(Qt::PlainText);
    group->setStyleSheet(style::text(mutedText(), 12));
    dcol->addWidget(name);
    dcol->addWidget(group);
    m_table->setCellWidget(r, 1, details);
    m_table->setItem(r, 2, new QTableWidgetItem(shown_text::neutralised(entry.name)));
    m_table->setItem(r, 3, new QTableWidgetItem(shown_text::neutralised(entry.catalogSku)));
    m_table->setItem(r, 5, new QTableWidgetItem(entry.baseAmountText));
    m_table->setItem(r, 6, new QTableWidgetItem(entry.amountText));
    buildRowControls(r);
  }
  // Five rows at most are seen at a time; with none the table keeps one row's height.
  const int shown = std::clamp(rows, 1, kRefundVisibleRows);
  m_table->setFixedHeight(m_table->horizontalHeader()->sizeHint().height() + shown * kRefundRowHeight + 4);
}


// The slots capture only the row index and look up the item when clicked, so they act on the
// controller's current state rather than a copy made at build time.
void InvoiceRefundProductsScreen::buildRowControls(int r) {
  RowControls c;
  // Selection box.
  auto *boxCell = new QWidget;
  auto *bl = new QHBoxLayout(boxCell);
  bl->setContentsMargins(0, 0, 0, 0);
  c.box = new QCheckBox;
  c.box->setObjectName(QStringLiteral("refundSelect_%1").arg(r));
  bl->addWidget(c.box, 0, Qt::AlignCenter);
  // Only clicked is used, which the user's click emits but setChecked in refreshSelection does
  // not, so redrawing cannot trigger a change.
  connect(c.box, &QCheckBox::clicked, this, [this, r] {
    const std::optional<RefundItem> line = m_refund->refundItemAt(r);
    if (!line) return;
    // For a fully refunded line the controller is left as it is, and refreshSelection clears the
    // tick the click just placed.
    if (line->maxQty == 0) {
      CommonMethod::showToastUsingDefaultSystem(this, QStringLiteral("All item qty already refunded"),
                                                QStringLiteral("No Items To Refund"), QStringLiteral("error"));
      refreshSelection();
      return;
    }
    // A toggle keeps the current quantity and flips only the selection.
    m_refund->updateRefundDetails(line->key, line->qty, !line->isSelected);
  });
  m_table->setCellWidget(r, 0, boxCell);

  // Quantity cell: the chosen units; for a selected line with minus and plus around them.
  auto *qtyCell = new QWidget;
  auto *ql = new QHBoxLayout(qtyCell);
  ql->setContentsMargins(6, 0, 6, 0);
  ql->setSpacing(6);
  c.minus = refundRoundButton(QStringLiteral("−"), QStringLiteral("refundMinus_%1").arg(r));
  c.qty = new QLabel;
  c.qty->setObjectName(QStringLiteral("refundQty_%1").arg(r));
  c.qty->setAlignment(Qt::AlignCenter);
  c.qty->setMinimumWidth(40);
  c.plus = refundRoundButton(QStringLiteral("+"), QStringLiteral("refundPlus_%1").arg(r));
  // No bound is checked here: qty − 1 or qty + 1 goes to updateRefundDetails as is, always marked
  // as selected.
  connect(c.minus, &QPushButton::clicked, this, [this, r] {
    if (const std::optional<RefundItem> line = m_refund->refundItemAt(r))
      m_refund->updateRefundDetails(line->key, line->qty - 1, true);
  });
  connect(c.plus, &QPushButton::clicked, this, [this, r] {
    if (const std::optional<RefundItem> line = m_refund->refundItemAt(r))
      m_refund->updateRefundDetails(line->key, line->qty + 1, true);
  });
  ql->addWidget(c.minus);
  ql->addWidget(c.qty);
  ql->addWidget(c.plus);
  ql->addStretch();
  m_table->setCellWidget(r, 4, qtyCell);
  m_rows.append(c);
}

// Does nothing before the table is built. It redraws each row from the controller: the tick,
// dimming, the quantity text and whether minus and plus are shown.
void InvoiceRefundProductsScreen::refreshSelection() {
  if (!m_table) return;
  for (int r = 0; r < m_rows.size(); ++r) {
    const RowControls &c = m_rows[r];
    const std::optional<RefundItem> line = m_refund->refundItemAt(r);
    // A line with maxQty 0 is dimmed and shown unticked even if the controller marks it selected.
    const bool dimmed = line && line->maxQty == 0;
    c.box->setChecked(line && line->isSelected && !dimmed);
    // The effect is added only when missing. setGraphicsEffect(nullptr) deletes the existing one,
    // so effects do not pile up across refreshes.
    if (dimmed && !c.box->graphicsEffect()) {
      auto *dim = new QGraphicsOpacityEffect(c.box);
      dim->setOpacity(0.5);
      c.box->setGraphicsEffect(dim);
    } else if (!dimmed && c.box->graphicsEffect()) {
      c.box->setGraphicsEffect(nullptr);
    }
    const bool selected = line && line->isSelected;
    c.minus->setVisible(selected);
    c.plus->setVisible(selected);
    c.qty->setText(line ? line->quantityText() : QString());
    c.qty->setStyleSheet(selected ? style::sheet(QStringLiteral("color: @inkText; border: 1px solid @disabledFill; border-radius: 4px;"
                                                   " padding: 2px 6px; font-size: 15px;"))
                                  : style::sheet(QStringLiteral("color: @inkText; font-weight: 700; font-size: 15px;")));
  }
  // Counts every selected item, including dimmed ones. Example: two selected gives "Refund
  // Selected (2)" and hides the hint.
  int selected = 0;
  for (const RefundItem &item : m_refund->refundItems.value()) selected += item.isSelected ? 1 : 0;
  m_selectHint->setVisible(selected == 0);
  m_next->setVisible(selected > 0);
  m_next->setText(QStringLiteral("Refund Selected (") + QString::number(selected) + QStringLiteral(")"));
}

// Before load m_parts is null and the list is empty; layout items that are not labels are skipped.
QList<QLabel *> InvoiceRefundProductsScreen::partLabels() const {
  QList<QLabel *> out;
  for (int i = 0; m_parts && i < m_parts->count(); ++i)
    if (auto *l = qobject_cast<QLabel *>(m_parts->itemAt(i)->widget())) out.append(l);
  return out;
}

// Does nothing before load. The sub total and final total are shown in red with "-$" as money
// going back, and the rows between them are rebuilt from scratch on each call.
void InvoiceRefundProductsScreen::refreshTotals() {
  if (!m_subTotal) return;
  const QString red = dangerRed().name();
  m_subTotal->setText(style::sheet(QStringLiteral("<span style='color:@inkText; font-size:15px;'>Sub Total : </span>"
                                     "<b style='color:%1; font-size:15px;'>-$ %2</b>"))
                          .arg(red, money::round2DisplayFixed(m_refund->subTotal.value())));
  // The refund's parts between them, so that the rows add up to the Final Total: Sub Total - Discount +
  // each tax row + deposits - reward.
  while (QLayoutItem *item = m_parts->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The title is escaped because a tax name comes from the controller and ends up in rich text.
  auto part = [&](const QString &title, const QString &sign, double value, const QString &objectName) {
    auto *row = new QLabel(style::sheet(QStringLiteral("<span style='color:@inkText; font-size:14px;'>%1 : </span>"
                                                       "<b style='color:@inkText; font-size:14px;'>%2 %3</b>"))
                               .arg(title.toHtmlEscaped(), sign, money::round2DisplayFixed(value)));
    row->setTextFormat(Qt::RichText);
    row->setObjectName(objectName);
    m_parts->addWidget(row);
  };
  const sale::RefundFigures &f = m_refund->figures();
  // The discount row appears only when non-zero. The figures are in cents, e.g. 1000 cents goes
  // through fromCents and is shown as "+$" with 10 dollars.
  if (f.discount != 0) part(QStringLiteral("Discount"), QStringLiteral("+$"), money::fromCents(f.discount), QStringLiteral("refundDiscountShare"));
  for (const RefundController::TaxShare &tax : m_refund->taxShares())
    part(tax.name, QStringLiteral("-$"), tax.share, QStringLiteral("refundTaxShare"));
  // The deposits row is always shown, even when it is zero.
  part(QStringLiteral("All Deposits"), QStringLiteral("-$"), money::fromCents(f.deposits), QStringLiteral("refundDepositShare"));
  // A positive reward is labelled "Reward Discount" with "+$"; a negative one is labelled "Other
  // Charges" with "-$" and its absolute value, e.g. −250 cents is shown as 2.50 dollars.
  if (f.reward != 0)
    part(f.reward > 0 ? QStringLiteral("Reward Discount") : QStringLiteral("Other Charges"),
         f.reward > 0 ? QStringLiteral("+$") : QStringLiteral("-$"), money::fromCents(std::abs(f.reward)),
         QStringLiteral("refundRewardShare"));
  m_finalTotal->setText(style::sheet(QStringLiteral("<span style='color:@inkText; font-size:17px;'>Final Total : </span>"
                                       "<b style='color:%1; font-size:17px;'>-$ %2</b>"))
                            .arg(red, money::round2DisplayFixed(m_refund->refundTotal.value())));
}
