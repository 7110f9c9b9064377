#pragma once
// The catalogue of loyalty rewards (SpringBig, relayed by the back office), one page at a time, and the rule
// that decides whether the cashier may apply one reward to the sale. Registered at start-up; the loyalty panel
// of each tender screen restarts it, and the redeem dialog opened from the panel shares it. A page reply that arrives after a newer
// page was asked for writes nothing.
#include "core/observable.h"

#include <nlohmann/json_fwd.hpp>

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

using Json = nlohmann::ordered_json;

// One reward as the back office sends it; the record itself goes to the sale when it is applied.
struct RewardRecord {
  QString name;          // "name" (another JSON type: its JSON text)
  QString discountType;  // "%": a percentage; anything else: an amount
  QString discountText;  // "discount_amount" as sent ("" when absent)
  QString itemValueText; // "item_value" as the record holds it
  double itemValue = 0;  // points needed (0 when not a number)

  static RewardRecord fromJson(const Json &j);
  Json toJson() const; // the record as received

private:
  std::shared_ptr<const Json> m_json;
};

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
