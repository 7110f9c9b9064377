/*
 * Turns taps on a product card or cart line into cart adds. A plain wrapper treats a left press
 * and release inside itself as a tap. In slide mode the child sits on a draggable SlideRow over
 * Discount and Delete buttons, and only taps that are not drags reach the wrapper. A tap reads the
 * item's batch choices once, then opens the quick-add dialog, adds at once with the only batch, or
 * shows an error toast. Every add ends in ProductController::handleAddToCartByUpcAndBatch, keyed
 * by item code or else by UPC, with the card's window as context.
 */
#include "app/pages/sales_screen/components/product_item_wrapper.h"

#include "app/controller/sales_controller/product_controller.h"
#include "app/pages/sales_screen/components/product_component_add_to_cart_dialog.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"

#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/tinted_icon.h"

#include <QAbstractButton>
#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

const QRgb kDiscountGrey = mutedText().rgba(); // white text on it reads at more than 4.5:1
const QRgb kDeleteRed = dangerRed().rgba();
// Horizontal distance in pixels before a press becomes a drag, so a little jitter during a tap
// does not slide the row.
constexpr int kDragThreshold = 6;

// One uncovered action: a coloured box with a white icon above a white label.
class SlideActionButton : public QAbstractButton {
public:
  SlideActionButton(const QString &label, const QString &icon, QRgb colour, QWidget *parent)
      : QAbstractButton(parent), m_icon(icon), m_colour(colour) {
    setText(label);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(appFont(13, 600));
    // Expanding, so the two actions split the uncovered half equally.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  QColor colour() const { return QColor::fromRgba(m_colour); }
  QSize sizeHint() const override { return {80, 48}; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), colour());
    const int icon = 20;
    const int textH = fontMetrics().height();
    // Centres the icon, a 4 px gap and one line of text vertically. Example: height 48, icon 20,
    // text 16 gives top = (48 - 20 - 4 - 16) / 2 = 4.
    const int top = (height() - icon - 4 - textH) / 2;
    const QPixmap pm = tintedIcon(m_icon, icon, pureWhite(), devicePixelRatioF());
    // When the icon pixmap is null, only the label is drawn.
    if (!pm.isNull()) p.drawPixmap((width() - icon) / 2, top, pm);
    p.setPen(pureWhite());
    p.drawText(QRect(0, top + icon + 4, width(), textH), Qt::AlignCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, width() - 4));
  }

private:
  QString m_icon;
  QRgb m_colour;
};

} // namespace

// The draggable row of slide mode: the child on a white face over the two actions.
class SlideRow : public QWidget {
public:
  // The child goes on a white face laid over the actions panel, and the face is moved left to
  // uncover the actions. The action buttons are also stored in the owner, a friend class, so the
  // wrapper's accessors can return them.
  SlideRow(ProductItemWrapper *owner, QWidget *child, int padding, std::function<void()> onDelete,
           std::function<void()> onDiscount)
      : QWidget(owner), m_owner(owner) {
    m_actions = new QWidget(this);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    auto *discount = new SlideActionButton(QStringLiteral("Discount"), QStringLiteral("assets/icons/svg/percent.svg"),
                                           kDiscountGrey, m_actions);
    discount->setObjectName(QStringLiteral("slideDiscount"));
    auto *del = new SlideActionButton(QStringLiteral("Delete"), QStringLiteral("assets/icons/svg/delete.svg"),
                                      kDeleteRed, m_actions);
    del->setObjectName(QStringLiteral("slideDelete"));
    actions->addWidget(discount);
    actions->addWidget(del);
    owner->m_discountButton = discount;
    owner->m_deleteButton = del;
    // Each action closes the row first, then runs its callback if one was given.
    QObject::connect(discount, &QAbstractButton::clicked, this, [this, onDiscount] {
      setOffset(0);
      if (onDiscount) onDiscount();
    });
    QObject::connect(del, &QAbstractButton::clicked, this, [this, onDelete] {
      setOffset(0);
      if (onDelete) onDelete();
    });
    m_face = new QWidget(this);
    m_face->setObjectName(QStringLiteral("slideFace"));
    // The opaque white fill is what hides the actions wherever the face covers them.
    m_face->setAutoFillBackground(true);
    QPalette pal = m_face->palette();
    pal.setColor(QPalette::Window, pureWhite());
    m_face->setPalette(pal);
    auto *face = new QVBoxLayout(m_face);
    face->setContentsMargins(padding, 0, padding, 0);
    face->addWidget(child);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }

  int offset() const { return m_offset; }
  void setOffset(int offset) {
    // The offset is clamped to the range 0 to half the width. Example: with width 300,
    // setOffset(200) stores 150.
    m_offset = std::clamp(offset, 0, width() / 2);
    place();
  }
  QSize sizeHint() const override { return m_face->sizeHint(); }
  QSize minimumSizeHint() const override { return m_face->minimumSizeHint(); }
  bool hasHeightForWidth() const override { return m_face->hasHeightForWidth(); }
  int heightForWidth(int w) const override { return m_face->heightForWidth(w); }

protected:
  // Re-clamps and re-places on resize, so an open row stays exactly half open at the new width.
  void resizeEvent(QResizeEvent *) override { setOffset(m_offset); }
  void mousePressEvent(QMouseEvent *e) override {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // Records where the press started and the offset at that moment. Whether it is a drag is
    // decided in mouseMoveEvent.
    m_pressX = e->position().x();
    m_startOffset = m_offset;
    m_dragging = false;
    m_pressed = true;
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    if (!m_pressed) return QWidget::mouseMoveEvent(e);
    const qreal dx = e->position().x() - m_pressX;
    // Nothing moves until the pointer passes the threshold. After that the drag continues even if
    // the pointer comes back inside it.
    if (!m_dragging && std::abs(dx) < kDragThreshold) return;
    m_dragging = true;
    // Moving left makes dx negative and raises the offset. Example: starting at 0, a move of -40
    // gives an offset of 40.
    setOffset(int(m_startOffset - dx));
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (!m_pressed || e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    m_pressed = false;
    if (m_dragging) {
      // Snaps open past a quarter of the row, closed otherwise.
      setOffset(m_offset > width() / 4 ? width() / 2 : 0);
    } else if (m_offset > 0) {
      // A plain tap on an open row closes it instead of counting as a tap on the item.
      setOffset(0);
    } else if (rect().contains(e->position().toPoint())) {
      // A tap on a closed row counts only when it is released inside the row.
      m_owner->bodyTapped();
    }
    m_dragging = false;
  }

private:
  // The actions always take the right half of the row. The full-width face is shifted left by the
  // offset, and the actions are shown only while the row is open. Their layout is activated so the
  // buttons have geometry as soon as they appear.
  void place() {
    const int half = width() / 2;
    m_actions->setGeometry(width() - half, 0, half, height());
    m_face->setGeometry(-m_offset, 0, width(), height());
    m_actions->setVisible(m_offset > 0);
    if (m_offset > 0) m_actions->layout()->activate();
  }

  ProductItemWrapper *m_owner;
  QWidget *m_actions;
  QWidget *m_face;
  int m_offset = 0;
  int m_startOffset = 0;
  qreal m_pressX = 0;
  bool m_pressed = false;
  bool m_dragging = false;
};

// Plain mode: the child fills the wrapper with no margins, and taps come through mousePressEvent
// and mouseReleaseEvent.
ProductItemWrapper::ProductItemWrapper(MainItemData item, QWidget *child, bool isEdit, QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_child(child), m_isEdit(isEdit) {
  setObjectName(QStringLiteral("ProductItemWrapper"));
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(child);
  setCursor(Qt::PointingHandCursor);
}

ProductItemWrapper::ProductItemWrapper(MainItemData item, QWidget *child, bool slideMode, bool fromCart,
                                       std::function<void()> deleteAction, std::function<void()> discountAction,
                                       bool padded, QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_child(child), m_isEdit(false), m_slideMode(slideMode),
      m_fromCart(fromCart) {
  setObjectName(QStringLiteral("ProductItemWrapper"));
  auto *l = new QVBoxLayout(this);
  // Outside slide mode, delete and discount actions are not used; padded only sets 8 px side
  // margins.
  if (!slideMode) {
    l->setContentsMargins(padded ? 8 : 0, 0, padded ? 8 : 0, 0);
    l->addWidget(child);
    return;
  }
  // Room for the divider under the row: 8 px, the 1 px line, 8 px.
  l->setContentsMargins(0, 0, 0, 17);
  l->setSpacing(0);
  // The row takes the callbacks, and the padding goes inside its face.
  m_row = new SlideRow(this, child, padded ? 8 : 0, std::move(deleteAction), std::move(discountAction));
  l->addWidget(m_row);
}

// m_row is set only in slide mode, so the cast is always to the SlideRow built there. Without a
// row the offset is 0, and openSlide and closeSlide do nothing.
int ProductItemWrapper::slideOffset() const { return m_row ? static_cast<SlideRow *>(m_row)->offset() : 0; }

void ProductItemWrapper::openSlide() {
  // Opening fully means uncovering half of the row's width.
  if (m_row) static_cast<SlideRow *>(m_row)->setOffset(m_row->width() / 2);
}

void ProductItemWrapper::closeSlide() {
  if (m_row) static_cast<SlideRow *>(m_row)->setOffset(0);
}

void ProductItemWrapper::bodyTapped() {
  // A cart line changes only through its buttons and actions.
  if (m_fromCart) return;
  // The tap runs as a detached task, so the event handler returns at once.
  startTask(handleTap(), "product card tap");
}

void ProductItemWrapper::paintEvent(QPaintEvent *) {
  if (!m_slideMode) return;
  QPainter p(this);
  QColor line = inactiveGrey();
  line.setAlphaF(0.5);
  // The divider is a half-transparent 1 px line, inset 8 px from each side and 9 px above the
  // bottom, inside the 17 px bottom margin.
  p.fillRect(QRect(8, height() - 9, width() - 16, 1), line);
}

void ProductItemWrapper::mousePressEvent(QMouseEvent *e) {
  // In slide mode the SlideRow handles presses. The wrapper never sets m_pressed, so its own
  // release never counts as a tap.
  if (m_slideMode) return QWidget::mousePressEvent(e);
  if (e->button() == Qt::LeftButton) m_pressed = true;
  QWidget::mousePressEvent(e);
}

void ProductItemWrapper::mouseReleaseEvent(QMouseEvent *e) {
  // A tap needs a press recorded here and a left-button release inside the wrapper. m_pressed is
  // cleared in every case.
  const bool tap = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  m_pressed = false;
  if (tap) bodyTapped();
  QWidget::mouseReleaseEvent(e);
}

void ProductItemWrapper::fetchProductDetails() {
  // Batch choices are read once per wrapper, and later taps reuse them.
  if (m_batchEntriesLoaded) return;
  m_batchEntries = ProductComponentAddToCartDialog::batchChoicesOf(m_item);
  m_batchEntriesLoaded = true;
}

// Static, so the dialog's action holds only a guarded pointer. If the wrapper is deleted before
// the add runs, the result is false and nothing is added.
QCoro::Task<std::optional<bool>> ProductItemWrapper::addFrom(QPointer<ProductItemWrapper> wrapper, QString batchNo,
                                                             bool onlyUpdateBatchNumber) {
  if (!wrapper) co_return std::optional<bool>(false);
  co_return co_await wrapper->handleAddToCart(batchNo, onlyUpdateBatchNumber);
}

QCoro::Task<void> ProductItemWrapper::handleTap() {
  QPointer<ProductItemWrapper> self(this);
  fetchProductDetails();
  const qsizetype entries = m_batchEntries.size();
  // The dialog opens for a batch-tracked item with more than one entry, or when editing. Any other
  // item with entries is added with its first entry, and an item with no entries gets the toast.
  // Example: a batch-tracked item with one entry, not in edit mode, is added directly with that
  // batch.
  if (m_item.isBatchTracked() && (entries > 1 || m_isEdit)) {
    // The add outlives the dialog (it closes at once), so it keeps nothing of the dialog's action.
    auto *dialog = new ProductComponentAddToCartDialog(
        m_item, m_batchEntries, [self](QString batchNo, bool onlyUpdate) { return addFrom(self, batchNo, onlyUpdate); },
        m_batchEntriesLoaded, m_isEdit);
    openProductAddToCartDialog(this, dialog);
  } else if (entries > 0) {
    co_await handleAddToCart(m_batchEntries[0].batchNo);
  } else {
    if (Notifier *n = Notifier::instance())
      n->showToast(QStringLiteral("Batch Number is not available!."), QStringLiteral("No Batch Numbers For This Product!"),
                   QStringLiteral("error"));
  }
  // In the dialog case the signal comes once the dialog is open, not after the add. It is emitted
  // only if the wrapper still exists.
  if (self) Q_EMIT tapHandled();
}

QCoro::Task<std::optional<bool>> ProductItemWrapper::handleAddToCart(QString batchNo, bool onlyUpdateBatchNumber) {
  co_return co_await addItemToCart(QPointer<QWidget>(this), m_item, batchNo, onlyUpdateBatchNumber);
}

// The same choice as handleTap, but the batch choices are read on every call, and the dialog's
// action captures the context and a copy of the item.
QCoro::Task<void> ProductItemWrapper::tapItem(QPointer<QWidget> context, MainItemData item, bool isEdit) {
  // With the view already gone, the tap does nothing.
  if (!context) co_return;
  const QList<BatchChoice> entries = ProductComponentAddToCartDialog::batchChoicesOf(item);
  if (item.isBatchTracked() && (entries.size() > 1 || isEdit)) {
    auto *dialog = new ProductComponentAddToCartDialog(
        item, entries,
        [context, item](QString batchNo, bool onlyUpdate) { return addItemToCart(context, item, batchNo, onlyUpdate); },
        true, isEdit);
    openProductAddToCartDialog(context.data(), dialog);
  } else if (!entries.isEmpty()) {
    co_await addItemToCart(context, item, entries[0].batchNo);
  } else if (Notifier *n = Notifier::instance()) {
    n->showToast(QStringLiteral("Batch Number is not available!."), QStringLiteral("No Batch Numbers For This Product!"),
                 QStringLiteral("error"));
  }
}

QCoro::Task<std::optional<bool>> ProductItemWrapper::addItemToCart(QPointer<QWidget> context, MainItemData item,
                                                                   QString batchNo, bool onlyUpdateBatchNumber) {
  Q_UNUSED(batchNo); // the cart line takes its batch from the saved batch numbers
  auto *product = Get::find<ProductController>();
  AddToCartRequest request;
  // The tapped item itself: by its item code, never by a UPC that other items may share.
  if (!item.itemCodeText().isEmpty()) request.itemCode = item.itemCodeText();
  else if (!item.upcText().isEmpty()) request.upc = item.upcText();
  // The window outlives the card (a list rebuild may delete the card while the add runs).
  QObject *window = context ? static_cast<QObject *>(context->window()) : nullptr;
  // The controller's result is returned unchanged to the dialog or the wrapper.
  co_return co_await product->handleAddToCartByUpcAndBatch(window, onlyUpdateBatchNumber, request);
}
