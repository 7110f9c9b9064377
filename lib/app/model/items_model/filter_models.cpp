/*
 * Writes the three filter holders and the grams holder through field tables; no reader is defined,
 * and a key whose member is empty writes a fixed value on every call.
 */
#include "app/model/items_model/filter_models.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"

namespace {

using record::Field;
using record::Rule;

// "data" has no member: it is written as an empty list.
const Field<FilterHolderModel> kFilterHolderFields[] = {
    {"message", Rule::Any, &FilterHolderModel::message},
    {"data", Rule::List, {}},
    {"success", Rule::Any, &FilterHolderModel::success},
};

// No member stands behind "data", so every write gives the same null.
const Field<GetItemsGramsModel> kItemsGramsFields[] = {{"data", Rule::Any, {}}};

} // namespace

Json FilterHolderModel::toJson() const { return record::writeTable(*this, kFilterHolderFields); }

Json GetItemsGramsModel::toJson() const { return record::writeTable(*this, kItemsGramsFields); }
