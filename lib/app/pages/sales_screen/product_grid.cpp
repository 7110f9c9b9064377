/*
 * Paints product cards into a list view and maps taps back to the card's parts.
 * ProductCardDelegate::layoutOf is a static function that builds every rectangle and shown string
 * of a card from its row and item rect. The delegate's painting, the view's rect helpers and its
 * release handling all call it, so they share one geometry. The view remembers the index under a
 * left press. On release over that same index it checks the layout: the information icon and each
 * weight variant emit detailsRequested with an item code, the rest of the card emits cardTapped,
 * and the gap below a card does nothing.
 */
#include "app/pages/sales_screen/product_grid.h"

#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/pages/sales_screen/product_component.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace {

// Pixel sizes of a card's parts: horizontal and vertical padding, one text line's height, the
// information icon, the coloured dot, and the space between parts of the second line.
constexpr int kPadX = 16;
constexpr int kPadY = 10;
constexpr int kLine = 26;
constexpr int kIcon = 24;
constexpr int kDot = 8;
constexpr int kSpace = 6;

// Each font is built once on first use and shared by layoutOf and paint, so measuring and drawing
// agree.
const QFont &nameFont() {
  static const QFont f = appFont(16, 600);
  return f;
}
const QFont &priceFont() {
  static const QFont f = appFont(16, 700);
  return f;
}
const QFont &smallFont() {
  static const QFont f = appFont(14, 400);
  return f;
}
const QColor kText = inkText();

// Up to 12 significant digits with no trailing zeros: 3.0 shows as "3", 2.5 as "2.5".
QString gridQuantityText(double q) { return QString::number(q, 'g', 12); }

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Delegate

ProductCardDelegate::ProductCardDelegate(QObject *parent) : QStyledItemDelegate(parent) {
  // With no asset file, m_info stays null and paint draws a letter "i" in the icon's place.
  const QString file = assetFile(QStringLiteral("assets/icons/svg/info.svg"));
  if (QFile::exists(file)) m_info = QIcon(file);
}

ProductCardDelegate::Layout ProductCardDelegate::layoutOf(const ProductCardRow &row, const QRect &itemRect) {
  Layout l;
  // A card takes the width the list gives it (up to kMaxCardWidth), so the SKU and group are not cut while the
  // row has room to spare.
  l.card = QRect(itemRect.left(), itemRect.top(), std::min(itemRect.width(), kMaxCardWidth), kCardHeight);
  const QRect &c = l.card;
  const QFontMetrics name(nameFont()), price(priceFont()), small(smallFont());

  // First line: name, price, information icon.
  const int y1 = c.top() + kPadY;
  // The +1 is needed because QRect::right() is left + width - 1. The icon's right edge sits kPadX
  // inside the card, centred in the first line.
  l.info = QRect(c.right() - kPadX - kIcon + 1, y1 + (kLine - kIcon) / 2, kIcon, kIcon);
  l.priceText = ProductComponent::priceLabel(row.priceText);
  const int priceWidth = price.horizontalAdvance(l.priceText);
  l.price = QRect(l.info.left() - 10 - priceWidth, y1, priceWidth, kLine);
  // The name gets whatever room the price leaves, clamped at zero, and is elided to it. For
  // example, a card at x 0 and 648 wide has right() 647, so the icon's left is 647-16-24+1 = 608.
  // A 60 px price then starts at 608-10-60 = 538, and the name is 538-10-16 = 512 px wide.
  l.name = QRect(c.left() + kPadX, y1, std::max(0, l.price.left() - 10 - (c.left() + kPadX)), kLine);
  l.nameText = name.elidedText(ProductComponent::displayName(row.itemName), Qt::ElideRight, l.name.width());

  // Second line: dot, weights or volume, SKU, group; the stock pill at the right.
  const int y2 = y1 + kLine + 8;
  l.pillText = gridQuantityText(row.actualQuantity) + QStringLiteral(" Left");
  const int pillWidth = small.horizontalAdvance(l.pillText) + 20;
  // The pill is its text plus 20 px, anchored right; its left edge minus kSpace is the limit no
  // second-line part crosses.
  l.pill = QRect(c.right() - kPadX - pillWidth + 1, y2 + 1, pillWidth, kLine - 2);
  const int limit = l.pill.left() - kSpace;
  int x = c.left() + kPadX;
  l.dot = QRect(x, y2 + (kLine - kDot) / 2, kDot, kDot);
  x += kDot + kSpace;
  // place moves x past each part. Once x reaches limit, widths clamp to zero, so later parts get
  // empty rects instead of running under the pill.
  auto place = [&](const QString &text, int pad) {
    // One pixel more than the rounded advance: the painter measures in fractions and would elide at exactly it.
    const int w = std::max(0, std::min(small.horizontalAdvance(text) + pad + 1, limit - x));
    const QRect r(x, y2, w, kLine);
    x += w + kSpace;
    return r;
  };
  // Weight variants are listed only for an item whose weight is nonzero; otherwise the volume is
  // shown, if there is one. Variants get 8 px of padding around their centred labels.
  if (row.weight != 0.0) {
    for (const ProductCardRow::Variant &v : row.variants) {
      const QString text = QString::number(v.grams, 'g', 12) + QStringLiteral(" Gram");
      l.variantTexts << text;
      l.variants << place(text, 8);
    }
  } else if (!row.volume.isEmpty()) {
    l.volumeText = row.volume;
    l.volume = place(row.volume, 0);
  }
  // Leaves room for the grey dot that paint draws at sku.left() - kDot - kSpace; the same holds
  // for the group below.
  x += kDot + kSpace; // grey dot before the SKU
  l.skuText = QStringLiteral("SKU ") + row.supplierSku;
  l.sku = place(l.skuText, 0);
  x += kDot + kSpace; // grey dot before the group
  l.groupText = row.itemGroup + QStringLiteral(" ");
  l.group = place(l.groupText, 0);
  return l;
}

QSize ProductCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
  // Every row gets one fixed size, which matches setUniformItemSizes. The kGap strip is part of
  // the item rect but lies outside l.card.
  return {kCardWidth, kCardHeight + kGap};
}

void ProductCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const auto *model = qobject_cast<const ProductListModel *>(index.model());
  // Rows are read from ProductListModel itself; with any other model, or a row past the end,
  // nothing is painted.
  if (!model || index.row() >= model->rowCount()) return;
  const ProductCardRow &row = model->row(index.row());
  const Layout l = layoutOf(row, option.rect);
  const QFontMetrics small(smallFont());

  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(Qt::NoPen);
  p->setBrush(pureWhite());
  // The half-pixel inset keeps the antialiased edge inside the card rect.
  p->drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

  p->setPen(kText);
  p->setFont(nameFont());
  p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, l.nameText);
  p->setFont(priceFont());
  p->drawText(l.price, Qt::AlignLeft | Qt::AlignVCenter, l.priceText);
  if (!m_info.isNull()) {
    m_info.paint(p, l.info);
  } else {
    p->setFont(smallFont());
    p->drawText(l.info, Qt::AlignCenter, QStringLiteral("i"));
  }

  auto dot = [&](const QRect &r, const QColor &c) {
    p->setPen(Qt::NoPen);
    p->setBrush(c);
    p->drawEllipse(QRectF(r).adjusted(1, 1, -1, -1));
  };
  dot(l.dot, appColor());
  p->setFont(smallFont());
  auto text = [&](const QRect &r, const QString &t, const QColor &c, Qt::Alignment a = Qt::AlignLeft) {
    p->setPen(c);
    p->drawText(r, a | Qt::AlignVCenter, small.elidedText(t, Qt::ElideRight, r.width()));
  };
  // layoutOf appends variantTexts and variants in pairs, so one index is valid for both.
  for (int i = 0; i < l.variants.size(); ++i) text(l.variants[i], l.variantTexts[i], kText, Qt::AlignHCenter);
  if (!l.volumeText.isEmpty()) text(l.volume, l.volumeText, kText);
  dot(QRect(l.sku.left() - kDot - kSpace, l.dot.top(), kDot, kDot), inactiveGrey());
  text(l.sku, l.skuText, mutedText());
  dot(QRect(l.group.left() - kDot - kSpace, l.dot.top(), kDot, kDot), inactiveGrey());
  text(l.group, l.groupText, mutedText());

  p->setPen(Qt::NoPen);
  p->setBrush(accentTint());
  p->drawRoundedRect(QRectF(l.pill), 10, 10);
  p->setPen(appColor());
  p->drawText(l.pill, Qt::AlignCenter, l.pillText);
  p->restore();
}

// ---------------------------------------------------------------------------------------------------------
// View

ProductGridView::ProductGridView(QWidget *parent) : QListView(parent) {
  setObjectName(QStringLiteral("productList"));
  setItemDelegate(new ProductCardDelegate(this));
  // With uniform sizes the list takes one row's size for all, instead of asking the delegate per
  // row.
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus); // the keyboard stays with the scanner
  setMouseTracking(false);
  verticalScrollBar()->setSingleStep(24);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, panelFill());
  setPalette(pal);
  viewport()->setCursor(Qt::PointingHandCursor);
}

void ProductGridView::setModel(QAbstractItemModel *model) {
  QListView::setModel(model);
  // For a model that is not a ProductListModel, m_model is null: the rect helpers return empty
  // rects and taps emit nothing.
  m_model = qobject_cast<ProductListModel *>(model);
}

QRect ProductGridView::cardRect(int row) const {
  if (!m_model || row < 0 || row >= m_model->rowCount()) return {};
  // Each helper rebuilds the layout from visualRect, so results are in viewport coordinates and
  // follow scrolling.
  return ProductCardDelegate::layoutOf(m_model->row(row), visualRect(m_model->index(row))).card;
}

QRect ProductGridView::infoRect(int row) const {
  if (!m_model || row < 0 || row >= m_model->rowCount()) return {};
  return ProductCardDelegate::layoutOf(m_model->row(row), visualRect(m_model->index(row))).info;
}

QList<QRect> ProductGridView::variantRects(int row) const {
  if (!m_model || row < 0 || row >= m_model->rowCount()) return {};
  return ProductCardDelegate::layoutOf(m_model->row(row), visualRect(m_model->index(row))).variants;
}

int ProductGridView::firstVisibleRow() const {
  const QModelIndex i = indexAt(QPoint(1, 1));
  // Looks up the item at (1,1) of the viewport. If that point falls in a gap, row 0 counts only
  // when the list is scrolled to the very top; otherwise the result is -1.
  return i.isValid() ? i.row() : (m_model && m_model->rowCount() > 0 && verticalScrollBar()->value() == 0 ? 0 : -1);
}

void ProductGridView::mousePressEvent(QMouseEvent *e) {
  // Only a left press arms a tap, and the base class is not called. A persistent index follows its
  // row if the model changes before the release.
  m_pressed = e->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(e->position().toPoint()))
                                            : QPersistentModelIndex();
}

// Moves are ignored; only press and release decide a tap.
void ProductGridView::mouseMoveEvent(QMouseEvent *) {}

// A double click acts as a second press, so its release taps again: two quick taps count twice.
void ProductGridView::mouseDoubleClickEvent(QMouseEvent *e) { mousePressEvent(e); }

void ProductGridView::mouseReleaseEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  const QModelIndex index = indexAt(pos);
  // A tap counts only when the left button is pressed and released over the same item. m_pressed
  // is cleared in every case, so a release without a fresh press does nothing.
  const bool same = e->button() == Qt::LeftButton && index.isValid() && m_pressed.isValid() && index == m_pressed;
  m_pressed = QPersistentModelIndex();
  if (!same || !m_model) return;
  const int row = index.row();
  const ProductCardRow &r = m_model->row(row);
  const auto l = ProductCardDelegate::layoutOf(r, visualRect(index));
  if (!l.card.contains(pos)) return; // the gap between cards
  // The icon is tested before the variants, and the first hit decides.
  if (l.info.contains(pos)) {
    Q_EMIT detailsRequested(r.itemCode);
    return;
  }
  for (int i = 0; i < l.variants.size(); ++i) {
    if (l.variants[i].contains(pos)) {
      // variants[i] was laid out from row.variants[i], so the code emitted is that variant's own.
      Q_EMIT detailsRequested(r.variants[i].itemCode);
      return;
    }
  }
  Q_EMIT cardTapped(row);
}
