/*
 * Builds the quick-add dialog: a title with a close button, an optional batch drop-down, and
 * buttons that hand the chosen batch to the caller's AddAction. The choice lives in m_chosen,
 * which starts as the batch saved for the item and then follows the drop-down. "Add To Cart"
 * starts the action with onlyUpdateBatchNumber false and closes the dialog at once. "Update Batch
 * No." awaits the action with onlyUpdateBatchNumber true and closes the dialog only when the
 * action does not throw.
 */
#include "app/pages/sales_screen/components/product_component_add_to_cart_dialog.h"
#include "core/log.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/wheel_guard.h"
#include "app/controller/sales_controller/product_details_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/registry.h"
#include "core/task.h"

#include <QApplication>
#include <QDebug>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Item data role that holds each batch entry's description, which the delegate draws as the second
// line.
constexpr int kDescriptionRole = Qt::UserRole + 1;

// A batch entry of the drop-down list: "batch - (stock)" above its description in small grey type.
class BatchEntryDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QString description = index.data(kDescriptionRole).toString();
    // Row 0 is the "Select an option" placeholder, which has no description, so the base delegate
    // draws it as one plain line.
    if (index.row() == 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // The background and selection state are drawn through the style with the text cleared, so the
    // default label does not sit under the two hand-drawn lines.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter);
    // The text area is inset 8 px on the sides and 2 px at top and bottom. Its upper half takes
    // the display text and its lower half the description.
    const QRect r = option.rect.adjusted(8, 2, -8, -2);
    painter->save();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRect(r.left(), r.top(), r.width(), r.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    QFont small = option.font;
    // The description uses 80% of the item font but never less than 6 pt: 10 pt gives 8 pt, and 7
    // pt would give 5.6 pt, which becomes 6 pt.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    painter->setFont(small);
    // Grey that reads on the list (a lighter grey did not); on the selection's colour, the selection's text colour.
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : mutedText());
    painter->drawText(QRect(r.left(), r.top() + r.height() / 2, r.width(), r.height() / 2),
                      Qt::AlignLeft | Qt::AlignVCenter, description);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Rows after the placeholder are twice the normal height to fit both lines.
    if (index.row() > 0) s.setHeight(s.height() * 2);
    return s;
  }
};

// Any std::exception from reading the saved batch numbers is logged and yields an empty string,
// which the constructor treats as no saved choice.
QString savedBatchFor(const QString &itemCode) {
  try {
    return savedBatchNumberText(itemCode);
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Saved batch numbers unreadable:" << e.what();
    return QString();
  }
}
} // namespace

QList<BatchChoice> ProductComponentAddToCartDialog::batchChoicesOf(const MainItemData &item) {
  return item.batchChoices();
}

ProductComponentAddToCartDialog::ProductComponentAddToCartDialog(MainItemData item, QList<BatchChoice> batchEntries,
                                                                 AddAction add, bool batchEntriesLoaded, bool isEdit,
                                                                 QWidget *parent)
    : DialogCard(parent, 20, 24), m_item(std::move(item)), m_addAction(std::move(add)) {
  setObjectName(QStringLiteral("ProductComponentAddToCartDialog"));
  setFixedWidth(kWidth);

  // The saved batch is looked up by the item's code. When the item has no code, the product
  // details controller's current item code is used, if that controller is registered.
  QString key = m_item.itemCodeText();
  if (key.isEmpty()) {
    if (auto *details = Get::tryFind<ProductDetailsController>()) key = details->detailItemCode.value();
  }
  m_chosen = savedBatchFor(key);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 24);
  column->setSpacing(14);

  auto *header = new QHBoxLayout;
  m_title = isEdit ? QStringLiteral("Edit Cart Item") : QStringLiteral("Add to Cart");
  auto *title = new QLabel(m_title, this);
  title->setTextFormat(Qt::PlainText);
  title->setFont(appFont(20, 700));
  auto *close = new QToolButton(this);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setText(QStringLiteral("\u2715"));
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, [this] { closeAppDialog(this); });
  header->addWidget(title, 1);
  header->addWidget(close);
  column->addLayout(header);

  auto *prompt = new QLabel(QStringLiteral("Select Batch Number"), this);
  prompt->setTextFormat(Qt::PlainText);
  column->addWidget(prompt);

  // Without loaded batch entries no drop-down is built, and m_chosen stays the saved batch, which
  // may be empty.
  if (batchEntriesLoaded) {
    wheel_guard::install();
    m_dropdown = new QComboBox(this);
    m_dropdown->setObjectName(QStringLiteral("batchDropdown"));
    m_dropdown->setFixedWidth(250);
    m_dropdown->setItemDelegate(new BatchEntryDelegate(m_dropdown));
    m_dropdown->addItem(QStringLiteral("Select an option"), QString());
    for (const BatchChoice &entry : batchEntries) {
      // Entries not marked as listed are left out of the list.
      if (!entry.listed) continue;
      const QString label = entry.batchNo + QStringLiteral(" - (") + entry.stockValue + QStringLiteral(")");
      // The batch number is the item data, so findData and the index handler deal in batch
      // numbers, not in labels.
      m_dropdown->addItem(label, entry.batchNo);
      m_dropdown->setItemData(m_dropdown->count() - 1, entry.description, kDescriptionRole);
    }
    // The saved batch is selected when it is in the list. Otherwise the placeholder at index 0 is
    // shown, and a saved batch that is missing is cleared so it cannot be sent. Example: "B7" is
    // saved but not listed, findData gives -1, index 0 is shown and m_chosen becomes empty.
    const int saved = m_chosen.isEmpty() ? 0 : m_dropdown->findData(m_chosen);
    m_dropdown->setCurrentIndex(saved < 0 ? 0 : saved);
    if (saved < 0) m_chosen.clear();
    connect(m_dropdown, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_chosen = index < 0 ? QString() : m_dropdown->itemData(index).toString(); });
    column->addWidget(m_dropdown);
  }

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_add = new QPushButton(QStringLiteral("Add To Cart"), this);
  m_add->setObjectName(QStringLiteral("addToCartButton"));
  buttons->addWidget(m_add);
  connect(m_add, &QPushButton::clicked, this, [this] {
    // The add runs on; the dialog closes at once.
    if (m_addAction) startTask(m_addAction(m_chosen, false), "add to cart from the quick-add dialog");
    closeAppDialog(this);
  });
  if (isEdit) {
    buttons->addSpacing(12);
    m_update = new QPushButton(QStringLiteral("Update Batch No."), this);
    m_update->setObjectName(QStringLiteral("updateBatchButton"));
    buttons->addWidget(m_update);
    connect(m_update, &QPushButton::clicked, this, [this] { startTask(updateBatch(), "update the batch number"); });
  }
  column->addLayout(buttons);
}

// The QPointer lets the dialog close only if it still exists after the action's await. The
// optional result is not looked at, so only an exception keeps the dialog open.
QCoro::Task<void> ProductComponentAddToCartDialog::updateBatch() {
  QPointer<ProductComponentAddToCartDialog> self(this);
  if (!m_addAction) co_return;
  try {
    co_await m_addAction(m_chosen, true);
  } catch (const std::exception &e) {
    // The dialog stays open so the cashier can try again.
    qCWarning(lcUi).noquote() << "Updating the batch number failed:" << e.what();
    co_return;
  }
  if (self) closeAppDialog(self);
}

DialogBarrier *openProductAddToCartDialog(QObject *context, ProductComponentAddToCartDialog *dialog) {
  return openAppDialog(context, dialog, true);
}
