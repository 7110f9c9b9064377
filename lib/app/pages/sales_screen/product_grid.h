#pragma once
// The sales list's view: every card is drawn by one delegate (no widget per item), so the list costs the same
// with twelve items or a hundred thousand. A card looks as ProductComponent does: the display name, "$ " and
// the price and the information icon on the first line; a dot, the weight variants (or the volume), the SKU
// and the group on the second, with the "Left" stock pill at the right. A tap on the information icon or on a
// weight variant opens the details; a tap anywhere else puts the item into the cart.
#include "utils/local_storage/product_list_model.h"

#include <QIcon>
#include <QListView>
#include <QStyledItemDelegate>

class ProductCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int kCardHeight = 85;
  static constexpr int kCardWidth = 648;
  static constexpr int kMaxCardWidth = 980;
  static constexpr int kGap = 8;

  // Where the parts of one card are drawn (the same for painting and for taps).
  struct Layout {
    QRect card, name, price, info, dot, volume, sku, group, pill;
    QList<QRect> variants; // one per weight label shown
    QString nameText, priceText, volumeText, skuText, groupText, pillText;
    QStringList variantTexts;
  };
  static Layout layoutOf(const ProductCardRow &row, const QRect &itemRect);

  explicit ProductCardDelegate(QObject *parent = nullptr);
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
  QIcon m_info;
};

class ProductGridView : public QListView {
  Q_OBJECT
public:
  explicit ProductGridView(QWidget *parent = nullptr);
  void setModel(QAbstractItemModel *model) override;
  ProductListModel *productModel() const { return m_model; }

  // The card rectangle of a row in viewport coordinates, and the parts in it (tests tap these).
  QRect cardRect(int row) const;
  QRect infoRect(int row) const;
  QList<QRect> variantRects(int row) const;
  // The first row whose card shows at the top of the viewport (-1 when empty).
  int firstVisibleRow() const;

Q_SIGNALS:
  // A tap on a card outside the information icon and the weight variants.
  void cardTapped(int row);
  // A tap on the information icon (the item's code) or on a weight variant (the variant's code).
  void detailsRequested(const QString &itemCode);

protected:
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
  ProductListModel *m_model = nullptr;
  QPersistentModelIndex m_pressed;
};
