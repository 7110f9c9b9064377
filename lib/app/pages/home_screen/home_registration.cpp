/*
 * Holds the home screen's plug-in tables: one factory slot for each home page and each settings
 * tab, and an ordered list of named online start-up loads. Lookups check the index range and give
 * an empty function for an out-of-range or unset slot, which hasPage and hasTab report as false.
 * Tab labels and permission codes come from a fixed table in tab order.
 */
#include "app/pages/home_screen/home_registration.h"
#include "core/log.h"

#include <QDebug>
#include <array>

namespace {
// Function-local statics are built on first use, so registration works whatever order static
// initialisation runs in; every slot starts empty.
std::array<HomePages::PageFactory, HomePages::kPageCount> &pageFactories() {
  static std::array<HomePages::PageFactory, HomePages::kPageCount> factories;
  return factories;
}
std::array<SettingsTabs::TabFactory, SettingsTabs::kTabCount> &tabFactories() {
  static std::array<SettingsTabs::TabFactory, SettingsTabs::kTabCount> factories;
  return factories;
}

struct TabInfo {
  const char *label;
  const char *permission;
};
// Rows follow SettingsTabs::Index order, so index 2 gives "Printers" and "POS_PRINTER".
constexpr std::array<TabInfo, SettingsTabs::kTabCount> kTabs{{
    {"General", "POS_GENERAL"},
    {"Product Sync", "POS_PRODUCT_SYNC"},
    {"Printers", "POS_PRINTER"},
    {"Cash Drawers", "POS_CASH_DRAWER"},
    {"Barcode Scanner", "POS_BARCODE_SCANNER"},
    {"Warehouse", "POS_WAREHOUSE"},
    {"Payment Terminal", "POS_PAYMENT_TERMINAL"},
}};
} // namespace

namespace HomePages {
void registerPage(int index, PageFactory factory) {
  if (index < 0 || index >= kPageCount) {
    qCWarning(lcUi).noquote() << "Home page index out of range:" << index;
    return;
  }
  // A later call for the same index overwrites the slot; an empty factory makes hasPage false
  // again.
  pageFactories()[static_cast<size_t>(index)] = std::move(factory);
}
bool hasPage(int index) { return static_cast<bool>(pageFactory(index)); }
PageFactory pageFactory(int index) {
  if (index < 0 || index >= kPageCount) return {};
  return pageFactories()[static_cast<size_t>(index)];
}
void clearRegistrations() {
  for (auto &f : pageFactories()) f = nullptr;
}
} // namespace HomePages

namespace SettingsTabs {
void registerTab(int index, TabFactory factory) {
  if (index < 0 || index >= kTabCount) {
    qCWarning(lcUi).noquote() << "Settings tab index out of range:" << index;
    return;
  }
  tabFactories()[static_cast<size_t>(index)] = std::move(factory);
}
bool hasTab(int index) { return static_cast<bool>(tabFactory(index)); }
TabFactory tabFactory(int index) {
  if (index < 0 || index >= kTabCount) return {};
  return tabFactories()[static_cast<size_t>(index)];
}
QString tabLabel(int index) {
  if (index < 0 || index >= kTabCount) return {};
  return QString::fromLatin1(kTabs[static_cast<size_t>(index)].label);
}
QString tabPermission(int index) {
  if (index < 0 || index >= kTabCount) return {};
  return QString::fromLatin1(kTabs[static_cast<size_t>(index)].permission);
}
void clearRegistrations() {
  for (auto &f : tabFactories()) f = nullptr;
}
} // namespace SettingsTabs

namespace HomeStartup {
namespace {
QList<QPair<QString, OnlineLoad>> &loads() {
  static QList<QPair<QString, OnlineLoad>> list;
  return list;
}
} // namespace
// A known name keeps its place in the list and takes the new load, empty or not; a new name is
// appended only with a non-empty load, so onlineLoads keeps the order of first registration.
void registerOnlineLoad(const QString &name, OnlineLoad load) {
  for (auto &entry : loads()) {
    if (entry.first == name) {
      entry.second = std::move(load);
      return;
    }
  }
  if (load) loads().append({name, std::move(load)});
}
QList<QPair<QString, OnlineLoad>> onlineLoads() { return loads(); }
void clearRegistrations() { loads().clear(); }
} // namespace HomeStartup
