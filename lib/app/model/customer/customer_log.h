#pragma once
// Log category of the customer records, the customer controller and the customer screens. Lines carry ids,
// statuses and counts only: never a customer's name, contact details, birth date, documents, picture,
// search text or balance.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCustomer)
