#pragma once
// What the cart panel and the checkout show of a sale, in cents, from its lines and its last totals run: the
// screens format these and work nothing out.
#include "app/model/cart_model/total_cart_data.h"
#include "core/money.h"
#include "core/sale/cart/cart_totals.h"
#include "core/sale/cart/shown_figures.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

struct SaleFigures {
  QList<sale::LineFigures> lines;    // one per line of the sale
  QList<QStringList> linePromotions; // the promotions that priced each line (none for most lines)
  money::Cents subTotal = 0;         // base_total: the lines after the cart discount
  money::Cents discount = 0;         // the cart discount, included in the Sub Total
  QList<sale::TaxRowFigures> taxes;  // the tax rows, adding up to `tax`
  money::Cents tax = 0;
  money::Cents deposit = 0;
  money::Cents reward = 0;
  money::Cents grand = 0;
  QStringList promotions; // the promotions that priced a line of this sale
};

namespace sale_figures {

// One line's figures: with its share of the cart discount once the run (`totals` over `lines`) priced it,
// before that its amount by the totals' rule. All 0 when a number of the line cannot be worked out.
sale::LineFigures lineFigures(const ProductItem &line, const QList<ProductItem> &lines, const sale::CartTotals &totals);
// The promotions that priced this line, named by `promotionOfItem` ("Promotion" when unnamed); empty when no
// promotion prices it.
QStringList linePromotions(const ProductItem &line, const QHash<QString, QString> &promotionOfItem);
// The whole sale's figures; the tax rows only while there are lines.
SaleFigures figures(const QList<ProductItem> &lines, const sale::CartTotals &totals,
                    const QList<sale::TaxRowInput> &taxRows, const QHash<QString, QString> &promotionOfItem);
// Why a sale cannot be tendered or posted: its totals could not be worked out (`totalsError`), or its grand
// total is below zero or above what a sale can hold; std::nullopt when it can.
std::optional<QString> totalRefusal(const TotalCartData *doc, const QString &totalsError);

} // namespace sale_figures
