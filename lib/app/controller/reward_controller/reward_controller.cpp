#include "app/controller/reward_controller/reward_controller.h"

#include "core/json.h"
#include "core/task.h"
#include "utils/repository/rudido_network_repository.h"

#include <QLoggingCategory>
#include <QPointer>
#include <cmath>

Q_LOGGING_CATEGORY(lcReward, "pos.reward", QtInfoMsg)

namespace {
double numberOf(const Json &v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    bool ok = false;
    const double d = json::toQ(v.get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nan("");
}
} // namespace

RewardRecord RewardRecord::fromJson(const Json &j) {
  RewardRecord r;
  r.name = json::text(json::at(j, "name"));
  r.discountType = json::text(json::at(j, "discount_type"));
  r.discountText = json::text(json::at(j, "discount_amount"));
  r.itemValueText = json::text(json::at(j, "item_value"));
  const double points = numberOf(json::at(j, "item_value"));
  r.itemValue = std::isfinite(points) ? points : 0.0;
  r.m_json = std::make_shared<const Json>(j);
  return r;
}

Json RewardRecord::toJson() const { return m_json ? *m_json : Json(); }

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
  const quint64 generation = ++m_generation;
  const int page = currentPage.value();
  rewards.set({});
  QPointer<RewardController> self(this);
  Json result;
  try {
    result = co_await RudIdoNetworkRepository::getRewards(context, page);
  } catch (const std::exception &e) {
    qCWarning(lcReward) << "reward page" << page << "failed:" << e.what();
    co_return;
  }
  if (!self || generation != m_generation) co_return;
  const Json &status = json::at(result, "statusCode");
  if (!status.is_number_integer() || status.get<int>() != 200) {
    qCInfo(lcReward) << "reward page" << page << "answered" << json::text(status);
    co_return;
  }
  const Json &body = json::at(result, "body");
  QList<RewardRecord> list;
  for (const auto &r : json::at(body, "result"))
    if (r.is_object()) list.append(RewardRecord::fromJson(r));
  totalPages = int(json::integer(body, "total_pages", 0));
  rewardsAvailable = int(json::integer(body, "total_results_with_discount_type", 0));
  rewards.set(list);
  qCInfo(lcReward) << "reward page" << page << "holds" << list.size() << "rewards";
}

double RewardController::balanceOf(const QString &balanceText) {
  bool ok = false;
  const double d = balanceText.trimmed().toDouble(&ok);
  return ok && std::isfinite(d) ? d : 0.0;
}

RewardController::Decision RewardController::decide(const QString &balanceText, const RewardRecord &reward,
                                                    bool rewardApplied) {
  if (rewardApplied) return Decision::RewardExists;
  if (balanceOf(balanceText) < reward.itemValue) return Decision::NotEnoughPoints;
  const double discount = numberOf(json::at(reward.toJson(), "discount_amount"));
  if (!std::isfinite(discount) || discount <= 0) return Decision::NoUsableDiscount;
  return Decision::Apply;
}
