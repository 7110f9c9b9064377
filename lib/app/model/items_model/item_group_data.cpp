/*
 * Reads and writes item groups and the list of them through record field tables, and turns a
 * back-office reply into the list behind the category tabs. Both readers share one path:
 * tryFromJson runs a table through readItemGroupTable, which turns a RecordReadError into false
 * plus an error text, and fromJson throws that text again as a RecordReadError. fromReply checks
 * the status code and the body before reading, and forTabs works on a copy, so the list that was
 * read stays as it was.
 */
#include "app/model/items_model/item_group_data.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"

#include <algorithm>

namespace {

using record::Field;
using record::Rule;

// Each key is read with Rule::Text into its optional member, and the list table below reuses this
// table to read and write each element.
const Field<ItemGroupData> kItemGroupFields[] = {
    {"id", Rule::Text, &ItemGroupData::id},
    {"name", Rule::Text, &ItemGroupData::name},
};

const Field<GetAllItemsGroupModel> kItemGroupListFields[] = {
    {"result", Rule::Records,
     record::records<GetAllItemsGroupModel, ItemGroupData, &GetAllItemsGroupModel::result,
                     record::tableRecord<ItemGroupData, kItemGroupFields>,
                     record::tableDocument<ItemGroupData, kItemGroupFields>>()},
};

// Reads `obj` into `out` by `table`; false with `error` ("<what>: " and the key) when it cannot be read.
template <class R, size_t N>
bool readItemGroupTable(R &out, const Field<R> (&table)[N], const Json &obj, const char *what, QString *error) {
  try {
    record::readFields(out, table, obj);
    return true;
  } catch (const RecordReadError &e) {
    // The message starts with `what`, e.g. "item group: " followed by what record::readFields
    // reported for the key.
    if (error) *error = QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    return false;
  }
}

} // namespace

std::optional<ItemGroupData> ItemGroupData::tryFromJson(const Json &obj, QString *error) {
  // A non-map fails here with its own message, before any field is read.
  if (!obj.is_object()) {
    if (error) *error = QStringLiteral("item group: not a map");
    return std::nullopt;
  }
  ItemGroupData g;
  if (!readItemGroupTable(g, kItemGroupFields, obj, "item group", error)) return std::nullopt;
  return g;
}

ItemGroupData ItemGroupData::fromJson(const Json &obj) {
  QString error;
  auto g = tryFromJson(obj, &error);
  if (!g) throw RecordReadError(error.toStdString());
  return *g;
}

Json ItemGroupData::toJson() const { return record::writeTable(*this, kItemGroupFields); }

std::optional<GetAllItemsGroupModel> GetAllItemsGroupModel::tryFromJson(const Json &obj, QString *error) {
  GetAllItemsGroupModel m;
  if (!readItemGroupTable(m, kItemGroupListFields, obj, "item groups", error)) return std::nullopt;
  return m;
}

GetAllItemsGroupModel GetAllItemsGroupModel::fromJson(const Json &obj) {
  QString error;
  auto m = tryFromJson(obj, &error);
  if (!m) throw RecordReadError(error.toStdString());
  return *m;
}

Json GetAllItemsGroupModel::toJson() const { return record::writeTable(*this, kItemGroupListFields); }

std::optional<GetAllItemsGroupModel> GetAllItemsGroupModel::fromReply(const Json &resultMap) {
  const Json &status = json::at(resultMap, "statusCode");
  // A status that is not an integer (text, a fraction, absent) gives nullopt before get<qint64> is
  // called on it.
  if (!status.is_number_integer() && !status.is_number_unsigned()) return std::nullopt;
  if (status.get<qint64>() != 200) return std::nullopt;
  const Json &body = json::at(resultMap, "body");
  if (!body.is_object()) return std::nullopt;
  return tryFromJson(body);
}

GetAllItemsGroupModel GetAllItemsGroupModel::forTabs() const {
  GetAllItemsGroupModel out;
  out.result = result;
  // stable_sort keeps groups with equal names, two without a name for instance, in the order the
  // reply gave them.
  std::stable_sort(out.result.begin(), out.result.end(), [](const ItemGroupData &a, const ItemGroupData &b) {
    // Plain code-unit order: capitals sort before lower-case letters.
    return a.name.value_or(QString()) < b.name.value_or(QString());
  });
  // The name is lowered before the test, so "ALL ITEM GROUPS" and "All Item Groups (2)" are both
  // removed.
  out.result.removeIf([](const ItemGroupData &g) {
    return g.name && g.name->toLower().contains(QLatin1String("all item groups"));
  });
  // Prepended after the sort and the removal, so "All Items" stays first whatever the other names
  // are; its id stays absent.
  ItemGroupData all;
  all.name = QStringLiteral("All Items");
  out.result.prepend(all);
  return out;
}
