/*
 * Loads the reward catalogue one page at a time into the observable fields, and decides whether a
 * reward may be applied. `restart` resets the paging and reloads. `getRewards` stamps each load
 * with a generation so only the newest reply writes `rewards`, `totalPages` and
 * `rewardsAvailable`. `decide` and `balanceOf` are static and need no loaded state.
 */
#include "app/controller/reward_controller/reward_controller.h"

#include "core/task.h"
#include "utils/repository/customer_repository.h"

#include <QLoggingCategory>
#include <QPointer>
#include <cmath>

Q_LOGGING_CATEGORY(lcReward, "pos.reward", QtInfoMsg)

RewardController::RewardController(QObject *parent) : QObject(parent) {}

void RewardController::onInit() { startTask(getRewards(nullptr), "reward catalogue"); }

void RewardController::restart() {
  currentPage = 1;
  totalPages = 0;
  rewardsAvailable = 0;
  rewards.set({});
  onInit();
}

QCoro::Task<void> RewardController::getRewards(QObject *context) {
  // Bumping the generation before the await makes any earlier load still waiting drop its reply at
  // the check after the await.
  const quint64 generation = ++m_generation;
  const int page = currentPage.value();
  // The list is emptied before asking, so a failed load leaves it empty rather than showing the
  // previous page.
  rewards.set({});
  QPointer<RewardController> self(this);
  std::optional<Reply<RewardPage>> reply;
  try {
    reply = co_await CustomerRepository::rewards(context, page);
  } catch (const std::exception &e) {
    qCWarning(lcReward) << "reward page" << page << "failed:" << e.what();
    co_return;
  }
  // The controller was destroyed, or a newer load started, while this one waited.
  if (!self || generation != m_generation) co_return;
  if (!*reply) {
    qCInfo(lcReward) << "reward page" << page << "answered" << reply->failure().status.value_or(0);
    co_return;
  }
  const RewardPage &loaded = reply->value();
  totalPages = loaded.totalPages;
  rewardsAvailable = loaded.rewardsAvailable;
  rewards.set(loaded.rewards);
  qCInfo(lcReward) << "reward page" << page << "holds" << loaded.rewards.size() << "rewards";
}

double RewardController::balanceOf(const QString &balanceText) {
  bool ok = false;
  const double d = balanceText.trimmed().toDouble(&ok);
  // Text that is not a number, or is infinite or NaN, counts as 0.
  return ok && std::isfinite(d) ? d : 0.0;
}

RewardController::Decision RewardController::decide(const QString &balanceText, const RewardRecord &reward,
                                                    bool rewardApplied) {
  if (rewardApplied) return Decision::RewardExists;
  // The checks run in order, so an applied reward wins over a short balance. Equality passes: a
  // balance of "100" for an `itemValue` of 100 goes on to the discount check.
  if (balanceOf(balanceText) < reward.itemValue) return Decision::NotEnoughPoints;
  if (!std::isfinite(reward.discountAmount) || reward.discountAmount <= 0) return Decision::NoUsableDiscount;
  return Decision::Apply;
}
