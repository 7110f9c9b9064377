/*
 * Builds the two-line card for one catalogue item. fieldsOf copies a ProductCardRow into Fields
 * together with the callback that opens an item's details. The constructor turns those Fields into
 * labels and buttons. displayName and priceLabel are static text helpers that work without a card.
 * Every button goes through the stored openDetails callback with an item code: the information
 * button passes the item's own code, and each variant button passes its variant's code. paintEvent
 * draws only the white rounded background, and the child widgets draw over it.
 */
#include "app/pages/sales_screen/product_component.h"

#include "core/shown_text.h"
#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "utils/local_storage/product_list_model.h"
#include "core/common_method.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace {

QLabel *productLabel(const QString &text, QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText); // back-office text is never read as markup
  l->setText(text);
  return l;
}

// A small round dot in the application colour (or grey between the facts).
class Dot : public QWidget {
public:
  // The fixed 8x8 size keeps the layout from stretching the dot between its neighbours.
  Dot(QColor color, QWidget *parent) : QWidget(parent), m_color(color) { setFixedSize(8, 8); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    // A 6x6 circle sits 1px inside the 8x8 widget, so the antialiased edge is not clipped.
    p.drawEllipse(QRectF(1, 1, 6, 6));
  }

private:
  QColor m_color;
};

// 'g' with 12 significant digits drops trailing zeros: 3.0 shows "3" and 2.5 shows "2.5". Very
// large or very small values switch to exponent form.
QString quantityText(double q) { return QString::number(q, 'g', 12); }

} // namespace

// Only the first dash splits the name. "Indica - Blue Dream" gives "Blue Dream", "A-B-C" gives
// "B-C", a name without a dash is returned unchanged, and "A-" gives an empty string. The search
// runs on the neutralised text, not on the raw name.
QString ProductComponent::displayName(const QString &sentName) {
  const QString itemName = shown_text::neutralised(sentName);
  const int dash = itemName.indexOf(QLatin1Char('-'));
  if (dash < 0) return itemName;
  return itemName.mid(dash + 1).trimmed();
}

// "12.5" becomes "$ " plus the two-decimal form of 12.5. Text that does not parse, or that parses
// to infinity or NaN, is shown as 0.
QString ProductComponent::priceLabel(const QString &priceText) {
  bool ok = false;
  const double price = priceText.trimmed().toDouble(&ok);
  return QStringLiteral("$ ") + CommonMethod::round2DisplayFixed(ok && std::isfinite(price) ? price : 0.0);
}

// The row's variants are a different type, so each one is rebuilt as a ProductComponent::Variant,
// keeping its grams and item code in order.
ProductComponent::Fields ProductComponent::fieldsOf(const ProductCardRow &row,
                                                    std::function<void(const QString &)> openDetails) {
  Fields f;
  f.catalogSku = row.catalogSku;
  f.itemCode = row.itemCode;
  f.itemGroup = row.itemGroup;
  f.itemName = row.itemName;
  f.priceText = row.priceText;
  f.openDetails = std::move(openDetails);
  f.actualQuantity = row.actualQuantity;
  f.supplierSku = row.supplierSku;
  for (const ProductCardRow::Variant &v : row.variants) f.variants.append(Variant{v.grams, v.itemCode});
  f.volume = row.volume;
  f.weight = row.weight;
  return f;
}

// The height is fixed at kHeight (85). The width may range from 320 to kWidth (648).
ProductComponent::ProductComponent(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields)) {
  setObjectName(QStringLiteral("ProductComponent"));
  setFixedHeight(kHeight);
  setMinimumWidth(320);
  setMaximumWidth(kWidth);
  // Stylesheet backgrounds are not drawn for this widget; paintEvent supplies the card's fill
  // instead.
  setAttribute(Qt::WA_StyledBackground, false);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 10, 16, 10);
  column->setSpacing(6);

  // First line: name, price, information icon.
  auto *first = new QHBoxLayout;
  first->setSpacing(10);
  m_name = new ElidedLabel(displayName(m_fields.itemName), 1, this);
  m_name->setObjectName(QStringLiteral("productName"));
  m_name->setFont(appFont(16, 600));
  m_price = productLabel(priceLabel(m_fields.priceText), this);
  m_price->setObjectName(QStringLiteral("productPrice"));
  m_price->setFont(appFont(16, 700));
  m_info = new QToolButton(this);
  m_info->setObjectName(QStringLiteral("productInfo"));
  m_info->setFocusPolicy(Qt::NoFocus);
  m_info->setAutoRaise(true);
  m_info->setToolTip(tr("Details"));
  const QString infoIcon = assetFile(QStringLiteral("assets/icons/svg/info.svg"));
  if (QFile::exists(infoIcon)) m_info->setIcon(QIcon(infoIcon));
  else m_info->setText(QStringLiteral("i"));
  // openDetails may be empty (the Fields default), and then a click does nothing.
  connect(m_info, &QToolButton::clicked, this, [this] {
    if (m_fields.openDetails) m_fields.openDetails(m_fields.itemCode);
  });
  // Only the name gets stretch 1, so the price and the icon keep their natural width and a long
  // name is the one that gives way.
  first->addWidget(m_name, 1);
  first->addWidget(m_price);
  first->addWidget(m_info);
  column->addLayout(first);

  // Second line: variants or volume, SKU, group; the stock pill at the right.
  auto *second = new QHBoxLayout;
  second->setSpacing(6);
  second->addWidget(new Dot(appColor(), this));
  // A nonzero weight shows variant buttons. A weight of 0 falls back to the volume text, and when
  // the volume is empty too nothing stands between the first two dots.
  if (m_fields.weight != 0.0) {
    // At most kMaxVariantLabels (3) buttons are made: with 5 variants, the first 3 are shown and
    // the other two have no button on the card.
    const qsizetype shown = std::min<qsizetype>(m_fields.variants.size(), kMaxVariantLabels);
    for (qsizetype i = 0; i < shown; ++i) {
      const double grams = m_fields.variants[i].grams;
      auto *b = new QToolButton(this);
      b->setObjectName(QStringLiteral("variantWeight"));
      b->setAutoRaise(true);
      b->setFocusPolicy(Qt::NoFocus);
      b->setText(QString::number(grams, 'g', 12) + QStringLiteral(" Gram"));
      const QString code = m_fields.variants[i].itemCode;
      // The code is captured by value, so each button opens its own variant rather than the last
      // one in the loop.
      connect(b, &QToolButton::clicked, this, [this, code] {
        if (m_fields.openDetails) m_fields.openDetails(code);
      });
      m_variantButtons.append(b);
      second->addWidget(b);
    }
  } else if (!m_fields.volume.isEmpty()) {
    m_volume = productLabel(m_fields.volume, this);
    m_volume->setObjectName(QStringLiteral("productVolume"));
    second->addWidget(m_volume);
  }
  second->addWidget(new Dot(inactiveGrey(), this));
  m_sku = productLabel(QStringLiteral("SKU ") + m_fields.supplierSku, this);
  m_sku->setObjectName(QStringLiteral("productSku"));
  second->addWidget(m_sku);
  second->addWidget(new Dot(inactiveGrey(), this));
  m_group = productLabel(m_fields.itemGroup + QStringLiteral(" "), this);
  m_group->setObjectName(QStringLiteral("productGroup"));
  second->addWidget(m_group);
  second->addStretch(1);
  // The stock figure uses the same 12-digit form: 12 shows "12 Left" and 2.5 shows "2.5 Left".
  m_stock = productLabel(quantityText(m_fields.actualQuantity) + QStringLiteral(" Left"), this);
  m_stock->setObjectName(QStringLiteral("stockPill"));
  m_stock->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 2px 10px; }")
                             .arg(accentTint().name(), appColor().name()));
  second->addWidget(m_stock);
  column->addLayout(second);
  // SKU and group get the muted colour through their palettes; only the stock pill carries a
  // stylesheet.
  for (QLabel *l : {m_sku, m_group}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, mutedText());
    l->setPalette(p);
  }
}

void ProductComponent::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pureWhite());
  // The half-pixel inset puts the antialiased outline on pixel centres, so the 10px rounded
  // corners stay inside the widget's rect.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
