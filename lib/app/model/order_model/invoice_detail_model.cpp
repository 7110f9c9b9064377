#include "app/model/order_model/invoice_detail_model.h"
#include "core/json.h"

#include "app/model/record_read_error.h"

#include "app/model/common/record_fields.h"

namespace {

using record::Field;
using record::Rule;

void detailRequireObject(const Json &j, const char *what) {
  if (!j.is_object()) throw RecordReadError(std::string(what) + " is not a map");
}

// Writer order; the amounts are read as money is (a number or a decimal text). "charge_type" is not kept, whatever it holds: it is written as null.
const Field<Taxes> kTaxLineFields[] = {
    {"id", Rule::Text, &Taxes::id},
    {"taxId", Rule::Text, &Taxes::taxId},
    {"invoiceId", Rule::Text, &Taxes::invoiceId},
    {"accountHead", Rule::Text, &Taxes::accountHead},
    {"isPercent", Rule::Boolean, &Taxes::isPercent},
    {"taxAmount", Rule::NumberFromText, &Taxes::taxAmount},
    {"rate", Rule::NumberFromText, &Taxes::rate},
    {"charge_type", Rule::Skip, {}},
    {"description", Rule::Text, &Taxes::description},
    {"createdAt", Rule::Text, &Taxes::createdAt},
    {"updatedAt", Rule::Text, &Taxes::updatedAt},
};

// Writer order; "taxes" only when the invoice has the list (an empty list is written, none is not).
const Field<InvoiceDetailModel> kInvoiceDetailFields[] = {
    {"id", Rule::Text, &InvoiceDetailModel::id},
    {"taxes", Rule::Record, record::nestedList<InvoiceDetailModel, Taxes, &InvoiceDetailModel::taxes>(), true,
     nullptr, true},
    {"formatted_date", Rule::Text, &InvoiceDetailModel::formatted_date},
    {"all_deposits", Rule::NumberFromText, &InvoiceDetailModel::all_deposits},
    {"grand_total", Rule::NumberFromText, &InvoiceDetailModel::grand_total},
};

} // namespace

Taxes Taxes::fromJson(const Json &j) {
  detailRequireObject(j, "a tax line");
  Taxes t;
  record::readFields(t, kTaxLineFields, j);
  return t;
}

Json Taxes::toJson() const {
  Json j = Json::object();
  record::writeFields(*this, kTaxLineFields, j, [](const char *) { return Json(); }); // "charge_type": null
  return j;
}

InvoiceDetailModel InvoiceDetailModel::fromJson(const Json &j) {
  detailRequireObject(j, "an invoice");
  InvoiceDetailModel m;
  record::readFields(m, kInvoiceDetailFields, j);
  return m;
}

Json InvoiceDetailModel::toJson() const { return record::writeTable(*this, kInvoiceDetailFields); }
