/*
 * Reads the receipt's return policy and logo address from the invoice configuration that the
 * product store holds. Each call reads the configuration afresh, so a change there shows on the
 * next receipt.
 */
#include "utils/printer_utils/receipt_settings.h"

#include "core/json.h"
#include "utils/local_storage/product_storage.h"

namespace receipt_settings {

std::optional<QString> refundPolicy() {
  const Json config = ProductStorageImp::init().getInvoiceConfiguration();
  const Json &policy = json::at(config, "INVOICE_CONFIG_REFUND_POLICY");
  if (policy.is_string() && !policy.get_ref<const std::string &>().empty())
    return json::toQ(policy.get_ref<const std::string &>());
  return std::nullopt;
}

QString logoAddress() {
  const Json config = ProductStorageImp::init().getInvoiceConfiguration();
  return json::str(config, "INVOICE_CONFIG_LOGO");
}

} // namespace receipt_settings
