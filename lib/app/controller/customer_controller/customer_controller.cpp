#include "app/controller/customer_controller/customer_controller.h"

#include "app/model/record_read_error.h"
#include "app/model/customer/customer_log.h"
#include "core/clock.h"
#include "core/common_method.h"
#include "core/json.h"
#include "core/task.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"

#include <QPointer>

namespace {

int customerStatusOf(const Json &result) {
  const Json &s = json::at(result, "statusCode");
  return s.is_number_integer() ? s.get<int>() : 0;
}

// The fields of a customer as the create and update requests carry them.
struct CustomerBody {
  QString firstName, lastName, mobile, email, notes, dateOfBirth, governmentId, governmentIdNumber, location;
  std::optional<QString> customerGroup;
  std::optional<QString> favouriteStore;
  bool removeImage = false;
  QString base64Image;
};

Json toBody(const CustomerBody &c) {
  const bool noGroup = !c.customerGroup || *c.customerGroup == QLatin1String("None");
  Json b = Json::object();
  b["territory"] = "All Territories";
  b["customer_name"] = json::toStd(c.firstName + QLatin1Char(' ') + c.lastName);
  b["customer_group"] = noGroup ? std::string("None") : json::toStd(*c.customerGroup);
  b["first_name"] = json::toStd(c.firstName);
  b["last_name"] = json::toStd(c.lastName);
  b["mobile_no"] = json::toStd(c.mobile);
  b["email_id"] = json::toStd(c.email);
  b["customer_primary_contact"] = json::toStd(c.mobile);
  b["notes"] = json::toStd(c.notes);
  b["date_of_birth"] = json::toStd(c.dateOfBirth);
  b["government_id"] = json::toStd(c.governmentId);
  b["government_id_number"] = json::toStd(c.governmentIdNumber);
  b["location"] = json::toStd(c.location);
  b["favourite_store"] = c.favouriteStore ? Json(json::toStd(*c.favouriteStore)) : Json();
  b["remove_img"] = c.removeImage;
  b["base64Image"] = json::toStd(c.base64Image);
  return b;
}

QString refusalText(const Json &result) {
  const QString described = json::str(result, "error_description");
  if (!described.isEmpty()) return described;
  const QString message = json::str(json::at(result, "body"), "message");
  return message.isEmpty() ? QStringLiteral("The customer could not be saved (status %1).").arg(customerStatusOf(result))
                           : message;
}

} // namespace

CustomerController::CustomerController(QObject *parent) : QObject(parent) {}

// ---- search and paging ---------------------------------------------------------------------------------

void CustomerController::resetRows() {
  ++m_searchGeneration;
  start = 0;
  pageCount = 0;
  filterCustomerModel.update([](FilterCustomerModel &m) {
    if (m.data) m.data->clear();
  });
  customerList.set({});
}

QCoro::Task<void> CustomerController::getCustomers(QObject *context, bool clearList, bool resetPageCount) {
  if (clearList) ++m_searchGeneration;
  const quint64 generation = m_searchGeneration;
  const QString text = searchController.value();
  if (searchType.value_or(QString()) == QLatin1String("mobile_no") && text.size() != 4 && text.size() != 7 &&
      text.size() != 10 && text.size() != 11) {
    // An older search must not fill the rows of this text either.
    ++m_searchGeneration;
    co_return;
  }
  if (clearList) {
    filterCustomerModel.update([](FilterCustomerModel &m) {
      if (m.data) m.data->clear();
    });
    customerList.set({});
  }
  if (resetPageCount) pageCount = 0;
  const int requestStart = start.value();

  Json params = Json::object();
  params["query"] = json::toStd(text);
  params["search_type"] = json::toStd(searchType.value_or(QStringLiteral("")));
  params["start"] = requestStart;
  params["limit"] = kPageSize;
  QPointer<CustomerController> self(this);
  Json result;
  try {
    result = co_await NetworkRepository::getAllCustomerbySearch(context, std::move(params));
  } catch (const std::exception &) {
    // Shown by the repository; its text may carry the address with the search text, so it is not logged.
    qCWarning(lcCustomer) << "customer search failed";
    co_return;
  }
  if (!self || generation != m_searchGeneration) co_return;
  if (customerStatusOf(result) != 200) {
    qCInfo(lcCustomer) << "customer search answered" << customerStatusOf(result);
    co_return;
  }
  Json body = json::at(result, "body");
  if (!body.is_object()) body = Json::object();
  body["data"] = json::at(body, "result");
  const Json &total = json::at(body, "total_records");
  totalRecords = total.is_number_integer() ? int(total.get<qint64>()) : 20;
  QStringList groups;
  for (const auto &g : json::at(body, "customerGroups"))
    if (g.is_string()) groups << json::toQ(g.get<std::string>());
  groups << QStringLiteral("None");
  customerGroupNames.set(groups);
  FilterCustomerModel model;
  try {
    model = FilterCustomerModel::fromJson(body);
  } catch (const RecordReadError &e) {
    qCWarning(lcCustomer) << "customer search reply unreadable:" << e.what();
    co_return;
  }
  const QList<FilterCustomerData> rows = model.data.value_or(QList<FilterCustomerData>());
  qCInfo(lcCustomer) << "customer search answered 200 with" << rows.size() << "rows at" << requestStart;
  filterCustomerModel.set(std::move(model));
  if (customerList.value().isEmpty()) ++pageCount;
  customerList.update([&](QList<FilterCustomerData> &list) {
    while (list.size() < requestStart) list.append(FilterCustomerData());
    for (int i = 0; i < rows.size(); ++i) {
      if (requestStart + i < list.size()) list[requestStart + i] = rows[i];
      else list.append(rows[i]);
    }
  });
}

QCoro::Task<void> CustomerController::pageChanged(QObject *context, int firstRow) {
  if (firstRow - 8 * pageCount < 0) co_return;
  ++pageCount;
  start = start.value() + kPageSize;
  co_await getCustomers(context, false, false);
}

QCoro::Task<void> CustomerController::initCustomerGroups(QObject *context) {
  QPointer<CustomerController> self(this);
  Json result;
  try {
    result = co_await NetworkRepository::getCustomerGroups(context);
  } catch (const std::exception &e) {
    qCWarning(lcCustomer) << "customer groups failed:" << e.what();
    co_return;
  }
  if (!self) co_return;
  QList<CustomerGroupRecord> records;
  for (const auto &g : json::at(json::at(result, "body"), "result_discount")) {
    if (!g.is_object()) continue;
    CustomerGroupRecord r;
    r.id = json::str(g, "id");
    r.name = json::str(g, "name");
    if (json::at(g, "discountPercent").is_number()) r.discountPercent = g["discountPercent"].get<double>();
    records.append(r);
  }
  customerGroupRecords.set(records);
}

// ---- one customer --------------------------------------------------------------------------------------

QCoro::Task<void> CustomerController::getCustomerByID(QString customerId) {
  const quint64 generation = ++m_detailGeneration;
  customerDetail.set(GetCustomerByDetailModel());
  qCInfo(lcCustomer) << "opening customer" << customerId;
  QPointer<CustomerController> self(this);
  Json result;
  try {
    result = co_await NetworkRepository::getCUstomerDetailByID(nullptr, customerId);
  } catch (const std::exception &e) {
    qCWarning(lcCustomer) << "customer" << customerId << "could not be loaded:" << e.what();
    co_return;
  }
  if (!self || generation != m_detailGeneration) co_return;
  if (customerStatusOf(result) != 200) {
    qCInfo(lcCustomer) << "customer" << customerId << "answered" << customerStatusOf(result);
    co_return;
  }
  Json body = json::at(result, "body");
  if (!body.is_object()) body = Json::object();
  body["data"] = json::at(json::at(body, "result"), "customer");
  GetCustomerByDetailModel model;
  try {
    model = GetCustomerByDetailModel::fromJson(body);
  } catch (const RecordReadError &e) {
    qCWarning(lcCustomer) << "customer" << customerId << "detail unreadable:" << e.what();
    co_return;
  }
  const QString id = model.data ? model.data->id : customerId;
  customerDetail.set(std::move(model));
  canUpdateDetails = true;
  co_await getCustomerSpringBigPoints(nullptr, id);
  if (!self || generation != m_detailGeneration) co_return;
  // The detail does not keep the balance; its readers are told once more.
  customerDetail.refresh();
}

QCoro::Task<QString> CustomerController::getCustomerSpringBigPoints(QObject *context, QString customerId) {
  try {
    const Json result = co_await RudIdoNetworkRepository::updateCustomerSpringBigPoints(context, customerId);
    if (customerStatusOf(result) != 200) co_return QStringLiteral("0");
    const Json &body = json::at(result, "body");
    if (!json::at(body, "result").is_object()) throw std::runtime_error("the reply has no result");
    const Json &balance = json::at(json::at(body, "result"), "springBigPointsBalance");
    if (balance.is_null()) co_return QStringLiteral("0");
    co_return json::text(balance);
  } catch (const std::exception &e) {
    qCWarning(lcCustomer) << "error in getting spring big points" << e.what();
  }
  co_return QStringLiteral("0");
}

// ---- saving --------------------------------------------------------------------------------------------

QCoro::Task<bool> CustomerController::createNewCustomer(QObject *context, std::optional<QString> updateId) {
  // Names go out trimmed: blanks around a name are never part of it.
  for (RxString *f : {&firstNameController, &lastNameController, &emailController, &mobileNoController})
    if (f->value() != f->value().trimmed()) f->set(f->value().trimmed());
  if (firstNameController.value().isEmpty()) {
    CommonMethod::showToastUsingDefaultSystem(context, QStringLiteral("First name is required!"),
                                              QStringLiteral("Error!"), QStringLiteral("error"));
    co_return false;
  }
  CustomerBody c;
  c.firstName = firstNameController.value();
  c.lastName = lastNameController.value();
  c.mobile = mobileNoController.value();
  c.email = emailController.value();
  c.notes = notesController.value();
  c.dateOfBirth = dateOfBirthController.value();
  c.governmentId = governmentId;
  c.governmentIdNumber = governmentIdNumberController.value();
  c.location = locationController.value();
  c.customerGroup = customerGroup;
  if (favouriteStore) c.favouriteStore = favouriteStore->name.value_or(QString());
  c.removeImage = removeImage;
  c.base64Image = base64Image;
  Json body = toBody(c);
  QPointer<CustomerController> self(this);
  Json result;
  if (!updateId) {
    body["optedEmailClicked"] = optedEmailClicked.value();
    body["optedSMSClicked"] = optedSmsClicked.value();
    body["allowed_email"] = allowedEmail.value();
    body["allowed_sms"] = allowedSms.value();
    result = co_await NetworkRepository::createNewCustomer(context, std::move(body));
  } else {
    result = co_await NetworkRepository::updateCustomer(context, std::move(body), *updateId);
  }
  if (customerStatusOf(result) != 200) {
    qCWarning(lcCustomer) << (updateId ? "customer update refused:" : "customer creation refused:")
                          << customerStatusOf(result);
    throw CustomerSaveError(json::toStd(refusalText(result)));
  }
  qCInfo(lcCustomer) << (updateId ? "customer updated:" : "customer created:")
                     << (updateId ? *updateId : json::str(json::at(json::at(result, "body"), "result"), "id"));
  if (!self) co_return true;
  for (RxString *f : {&dateOfBirthController, &emailController, &lastNameController, &firstNameController,
                      &locationController, &mobileNoController, &notesController, &governmentIdNumberController})
    f->set(QString());
  governmentId = QString();
  customerGroup = QString();
  resetRows();
  startTask(getCustomers(context, false, true), "customer list reload");
  CommonMethod::showToastUsingDefaultSystem(
      context,
      updateId ? QStringLiteral("Customer has been updated successfully..")
               : QStringLiteral("Customer has been created successfully.."),
      updateId ? QStringLiteral("Update Customer") : QStringLiteral("Create Customer"), QStringLiteral("success"));
  co_return true;
}

void CustomerController::clearForm() {
  for (RxString *f : {&firstNameController, &lastNameController, &emailController, &governmentIdNumberController,
                      &dateOfBirthController, &mobileNoController, &locationController, &notesController})
    f->set(QString());
  allowedEmail = false;
  allowedSms = false;
  optedSmsClicked = false;
  optedEmailClicked = false;
  removeImage = false;
  base64Image.clear();
  pickedDateOfBirth.reset();
  pickedDateOfBirthText.reset();
  customerGroup.reset();
  governmentId.clear();
  favouriteStore.reset();
}

void CustomerController::resetFormForNewCustomer() {
  ++m_editGeneration;
  clearForm();
  canUpdateDetails = false;
  customerGroup = QStringLiteral("None");
}

QCoro::Task<std::optional<Data>> CustomerController::loadCustomerForEdit(QObject *context, QString customerId) {
  const quint64 generation = ++m_editGeneration;
  clearForm();
  QPointer<CustomerController> self(this);
  Json result;
  try {
    result = co_await NetworkRepository::getCUstomerDetailByID(context, customerId);
  } catch (const std::exception &e) {
    qCWarning(lcCustomer) << "customer" << customerId << "could not be loaded for editing:" << e.what();
    co_return std::nullopt;
  }
  if (!self || generation != m_editGeneration) co_return std::nullopt;
  if (customerStatusOf(result) != 200) {
    qCInfo(lcCustomer) << "customer" << customerId << "for editing answered" << customerStatusOf(result);
    co_return std::nullopt;
  }
  Data d;
  try {
    d = Data::fromJson(json::at(json::at(json::at(result, "body"), "result"), "customer"));
  } catch (const RecordReadError &e) {
    qCWarning(lcCustomer) << "customer" << customerId << "for editing unreadable:" << e.what();
    co_return std::nullopt;
  }
  const QString group = d.customer_group.value_or(QString());
  for (const CustomerGroupRecord &r : customerGroupRecords.value())
    if (r.name == group) {
      canUpdateDetails = false;
      break;
    }
  dateOfBirthController = d.dateOfBirthText().left(10);
  emailController = d.email_id.value_or(QString());
  lastNameController = d.last_name.value_or(QString());
  firstNameController = d.first_name.value_or(QString());
  mobileNoController = d.mobile_no.value_or(QString());
  governmentIdNumberController = d.government_id_number.value_or(QString());
  notesController = d.notes.value_or(QString());
  locationController = d.location.value_or(QString());
  governmentId = d.government_id.value_or(QString());
  const QString store = d.favourite_store.value_or(QString());
  favouriteStore.reset();
  if (storeList.value()) {
    for (const GetStoreData &s : *storeList.value())
      if (s.name.value_or(QString()) == store) {
        favouriteStore = s;
        break;
      }
  }
  // No store list to choose from: the customer's store is kept as it is, so a save sends it back unchanged.
  if (!favouriteStore && !store.isEmpty() && !storeList.value()) favouriteStore = GetStoreData{std::nullopt, store};
  customerGroup = customerGroupNames.value().contains(group) ? group : QStringLiteral("None");
  co_return d;
}

QCoro::Task<bool> CustomerController::saveNotes(QObject *context, QString text) {
  if (text.trimmed().isEmpty() || m_savingNotes) co_return false;
  const std::optional<Data> shown = customerDetail.value().data;
  if (!shown) co_return false;
  const quint64 generation = m_notesGeneration;
  m_savingNotes = true;
  const Data &d = *shown;
  CustomerBody c;
  c.firstName = d.first_name.value_or(QString());
  c.lastName = d.last_name.value_or(QString());
  c.mobile = d.mobile_no.value_or(QString());
  c.email = d.email_id.value_or(QString());
  const QString earlier = d.notes.value_or(QString());
  c.notes = earlier.isEmpty() ? text : earlier + QLatin1Char('\n') + text;
  c.dateOfBirth = d.dateOfBirthText();
  c.governmentId = d.government_id.value_or(QString());
  c.governmentIdNumber = d.government_id_number.value_or(QString());
  c.location = d.location.value_or(QString());
  c.customerGroup = d.customer_group;
  c.favouriteStore = d.favourite_store;
  QPointer<CustomerController> self(this);
  Json result;
  try {
    result = co_await NetworkRepository::updateCustomer(context, toBody(c), d.id);
  } catch (const std::exception &e) {
    qCWarning(lcCustomer) << "notes of customer" << d.id << "not saved:" << e.what();
  }
  if (!self) co_return false;
  m_savingNotes = false;
  if (generation != m_notesGeneration) co_return false;
  if (customerStatusOf(result) != 200) {
    qCInfo(lcCustomer) << "notes of customer" << d.id << "answered" << customerStatusOf(result);
    // A refusal says why in the back office's words; no reply has had its own toast from the transport.
    if (!result.is_null())
      CommonMethod::showToastUsingDefaultSystem(context, refusalText(result), QStringLiteral("Notes not saved"),
                                                QStringLiteral("error"));
    co_return false;
  }
  qCInfo(lcCustomer) << "notes of customer" << d.id << "saved";
  startTask(getCustomerByID(d.id), "customer reload after notes");
  co_return true;
}

QDate CustomerController::latestBirthDate(const QDate &storeToday) {
  const int year = storeToday.year() - 18;
  if (storeToday.month() == 2 && storeToday.day() == 29 && !QDate::isLeapYear(year)) return QDate(year, 3, 1);
  return QDate(year, storeToday.month(), storeToday.day());
}

void CustomerController::onSignOut() {
  ++m_searchGeneration;
  ++m_detailGeneration;
  ++m_editGeneration;
  ++m_notesGeneration;
  m_savingNotes = false;
  clearForm();
  searchController = QString();
  searchType.reset();
  customerList.set({});
  filterCustomerModel.set(FilterCustomerModel());
  totalRecords = 0;
  start = 0;
  pageCount = 9;
  sortOrder = QString();
  customerGroupNames.set({});
  customerGroupRecords.set({});
  customerDetail.set(GetCustomerByDetailModel());
  canUpdateDetails = true;
  isCustomerDetailShown = false;
  isCustomerAddShown = false;
  isCustomerEditShown = false;
  editCustomerId.clear();
}
