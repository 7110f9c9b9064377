#pragma once
// The catalogue of loyalty rewards (SpringBig, relayed by the back office), one page at a time, and the rule
// that decides whether the cashier may apply one reward to the sale. Registered at start-up; the loyalty panel
// of each tender screen restarts it, and the redeem dialog opened from the panel shares it. A page reply that arrives after a newer
// page was asked for writes nothing.
#include "app/model/customer/customer_values.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

class RewardController : public QObject {
  Q_OBJECT
public:
  explicit RewardController(QObject *parent = nullptr);

  Rx<QList<RewardRecord>> rewards;
  RxInt totalPages{0};
  RxInt rewardsAvailable{0};
  RxInt currentPage{1};

  // The first load: the current page, without a context.
  void onInit();
  // A fresh catalogue from page 1 (each tender screen's loyalty panel starts with one); a reply still on its
  // way for an earlier load writes nothing.
  void restart();
  // Loads page currentPage: the list is emptied at once and filled from a 200 reply.
  QCoro::Task<void> getRewards(QObject *context);

  enum class Decision { Apply, RewardExists, NotEnoughPoints, NoUsableDiscount };
  // Whether `reward` may be applied with `balanceText` points while `rewardApplied`. A balance that does
  // not read as a number counts as 0; a balance equal to the points needed is enough. A reward whose
  // discount is not a finite number above 0 is refused (the invoice would spend the points for nothing).
  static Decision decide(const QString &balanceText, const RewardRecord &reward, bool rewardApplied);
  // The balance as a number (0 when it is not one).
  static double balanceOf(const QString &balanceText);

private:
  quint64 m_generation = 0;
};
