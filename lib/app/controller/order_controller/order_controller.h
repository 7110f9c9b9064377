#pragma once
// Long-lived checkout state shared by the checkout and refund pages: the card-type names and the sales
// order held for tendering (nothing fills it).
#include "app/model/cart_model/total_cart_data.h"
#include "core/observable.h"

#include <QObject>
#include <QStringList>

class OrderController : public QObject {
  Q_OBJECT
public:
  explicit OrderController(QObject *parent = nullptr);

  // A payment mode whose lower-cased name equals one of these is paid on the card terminal.
  static const QStringList &cardTypeNames();
  Rx<GetAllCartDataModel> order;

  static bool isCardTypeName(const QString &modeName) { return cardTypeNames().contains(modeName.toLower()); }
};
