/*
 * Backs the customer screens: a paged search filling customerList, one customer's detail with its
 * loyalty points, the create and edit form, note appending, and a reset at sign-out. Each
 * asynchronous load captures a generation counter before its wait and drops its reply if the
 * counter moved, so a newer search, a newer detail, a form reset or a sign-out makes older replies
 * harmless. A QPointer to the controller is checked after each wait, as the controller may be
 * gone. Saves that get no answer by their deadline are not resent; the back office is read again
 * and the outcome is thrown as text for the caller.
 */
#include "app/controller/customer_controller/customer_controller.h"

#include "app/model/customer/customer_log.h"
#include "core/clock.h"
#include "core/common_method.h"
#include "core/shown_text.h"
#include "core/task.h"
#include "utils/repository/customer_repository.h"
#include "utils/repository/repository_calls.h"

#include <QPointer>

namespace {

// The text of a refused save: the transport's own error text, else the back office's message, else the status.
QString refusalText(const BackOfficeFailure &failure) {
  // Preference order: transport error text, then the back office's message, then a sentence with
  // the status (0 when none came).
  if (!failure.transportError.isEmpty()) return failure.transportError;
  return failure.message.isEmpty()
             ? QStringLiteral("The customer could not be saved (status %1).").arg(failure.status.value_or(0))
             : failure.message;
}

// 0 stands for a failure that carried no status.
int statusOf(const BackOfficeFailure &failure) { return failure.status.value_or(0); }

// A customer as the back office holds it, for the cashier: name, mobile, e-mail and id, each cleaned.
QString heldCustomerText(const QString &name, const std::optional<QString> &mobile, const std::optional<QString> &email,
                         const QString &id) {
  // The name always comes first, even when blank; a mobile or e-mail is added only when non-blank.
  // Example: name "Ann Lee", mobile "555", no e-mail, id "C1" give "Ann Lee, 555 (C1)".
  QStringList parts{shown_text::neutralised(name).simplified()};
  for (const std::optional<QString> &p : {mobile, email})
    if (p && !shown_text::neutralised(*p).trimmed().isEmpty()) parts << shown_text::neutralised(*p).simplified();
  return parts.join(QStringLiteral(", ")) + QStringLiteral(" (") + shown_text::neutralised(id).simplified() +
         QLatin1Char(')');
}

// Trimmed and case-insensitive, so " ann " matches "Ann"; a missing held name never matches.
bool sameName(const std::optional<QString> &held, const QString &sent) {
  return held && held->trimmed().compare(sent.trimmed(), Qt::CaseInsensitive) == 0;
}

// After a save without an answer by its deadline: what the back office holds now, looked up (the customer saved,
// or for a new one the customers with its phone number, e-mail or name), as the sentence after `cause`.
QCoro::Task<QString> heldAfterUnansweredSave(CustomerForm sent, std::optional<QString> updateId, QString cause) {
  // Example: first name "Ann" with an empty last name gives "Ann" once trimmed.
  const QString name = QString(sent.firstName + QLatin1Char(' ') + sent.lastName).trimmed();
  try {
    if (updateId) {
      QCoro::Task<Reply<Data>> reading = CustomerRepository::customer(nullptr, *updateId);
      const Reply<Data> held = co_await std::move(reading);
      // A failed read falls through to the generic sentence at the end.
      if (held)
        co_return cause + QStringLiteral(" It may have saved the changes. It holds now: ") +
            heldCustomerText(held->name, held->mobile_no, held->email_id, held->id) +
            (held->notes && !held->notes->isEmpty() ? QStringLiteral(", notes \"") +
                                                          shown_text::neutralised(*held->notes).simplified().left(80) +
                                                          QLatin1Char('"')
                                                    : QString()) +
            QStringLiteral(". Look at the customer before saving again.");
    } else {
      CustomerSearchQuery query;
      // Search key precedence: the mobile when typed, else the e-mail, else the full name; so a
      // form with both mobile and e-mail is looked up by mobile only.
      const bool byMobile = !sent.mobile.trimmed().isEmpty();
      const bool byEmail = !byMobile && !sent.email.trimmed().isEmpty();
      query.text = byMobile ? sent.mobile.trimmed() : byEmail ? sent.email.trimmed() : name;
      query.searchType = byMobile ? QStringLiteral("mobile_no") : byEmail ? QStringLiteral("email") : QStringLiteral("name");
      QCoro::Task<Reply<CustomerSearchPage>> searching = CustomerRepository::search(nullptr, query);
      const Reply<CustomerSearchPage> page = co_await std::move(searching);
      if (page) {
        // A row counts only when both its first and last names match what was sent.
        for (const FilterCustomerData &row : page->rows)
          if (sameName(row.first_name, sent.firstName) && sameName(row.last_name, sent.lastName))
            co_return cause + QStringLiteral(" It may have saved the customer: it holds ") +
                heldCustomerText(row.name, row.mobile_no, row.email_id, row.id) +
                QStringLiteral(". Look the customer up before saving again.");
        // Reached only when the search was answered and no row matched; a failed search falls
        // through to the generic sentence.
        co_return cause + QStringLiteral(" It holds no customer ") + shown_text::neutralised(name).simplified() +
            QStringLiteral(" with this ") +
            (byMobile ? QStringLiteral("phone number") : byEmail ? QStringLiteral("e-mail") : QStringLiteral("name")) +
            QStringLiteral(" so far: you may save again.");
      }
    }
  } catch (const std::exception &e) {
    // An exception from either read ends at the same generic sentence below.
    qCWarning(lcCustomer) << "what the back office holds could not be looked up:" << e.what();
  }
  co_return cause + QStringLiteral(" It may have saved the customer, and what it holds could not be looked up: look the"
                                   " customer up before saving again.");
}

} // namespace

CustomerController::CustomerController(QObject *parent) : QObject(parent) {}

// ---- search and paging ---------------------------------------------------------------------------------

void CustomerController::resetRows() {
  // Bumping the generation makes every search already sent drop its reply.
  ++m_searchGeneration;
  start = 0;
  pageCount = 0;
  filterCustomerModel.update([](FilterCustomerModel &m) {
    if (m.data) m.data->clear();
  });
  customerList.set({});
}

// getCustomers fetches one page of kPageSize rows at `start` and writes them into customerList at
// their absolute positions; clearList starts a new search generation and empties the rows first.
QCoro::Task<void> CustomerController::getCustomers(QObject *context, bool clearList, bool resetPageCount) {
  if (clearList) ++m_searchGeneration;
  const quint64 generation = m_searchGeneration;
  const QString text = searchController.value();
  // A mobile search is sent only for 4, 7, 10 or 11 characters; "555" (3) sends nothing.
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

  CustomerSearchQuery query;
  query.text = text;
  query.searchType = searchType.value_or(QStringLiteral(""));
  query.start = requestStart;
  query.limit = kPageSize;
  QPointer<CustomerController> self(this);
  std::optional<Reply<CustomerSearchPage>> reply;
  try {
    reply = co_await CustomerRepository::search(context, std::move(query));
  } catch (const std::exception &) {
    // Shown by the repository; its text may carry the address with the search text, so it is not logged.
    qCWarning(lcCustomer) << "customer search failed";
    // The error text is set only when this is still the latest search.
    if (self && generation == m_searchGeneration)
      listLoadError = QStringLiteral("The customers could not be loaded. The back office did not answer.");
    co_return;
  }
  // Replies of an older search, or arriving after the controller is gone, change nothing.
  if (!self || generation != m_searchGeneration) co_return;
  if (!*reply) {
    qCInfo(lcCustomer) << "customer search answered" << statusOf(reply->failure());
    // A refusal sets the error text but keeps the rows already shown.
    listLoadError = QStringLiteral("The customers could not be loaded. ") + repo::failureCause(reply->failure());
    co_return;
  }
  listLoadError = QString();
  const CustomerSearchPage &page = reply->value();
  // Without a total in the reply, 20 is assumed.
  totalRecords = page.totalRecords.value_or(20);
  QStringList groups = page.customerGroups;
  // "None" is appended as the last group name; the edit form falls back to it.
  groups << QStringLiteral("None");
  customerGroupNames.set(groups);
  const QList<FilterCustomerData> rows = page.rows;
  qCInfo(lcCustomer) << "customer search answered 200 with" << rows.size() << "rows at" << requestStart;
  FilterCustomerModel model;
  model.data = rows;
  filterCustomerModel.set(std::move(model));
  // The page count grows here only for the first page, when the list was still empty.
  if (customerList.value().isEmpty()) ++pageCount;
  // Gaps before the page are padded with empty rows. Example: start 16 with 8 rows held appends 8
  // empty rows, then the page fills from index 16, overwriting any rows already there.
  customerList.update([&](QList<FilterCustomerData> &list) {
    while (list.size() < requestStart) list.append(FilterCustomerData());
    for (int i = 0; i < rows.size(); ++i) {
      if (requestStart + i < list.size()) list[requestStart + i] = rows[i];
      else list.append(rows[i]);
    }
  });
}

QCoro::Task<void> CustomerController::pageChanged(QObject *context, int firstRow) {
  // Loads the next page only once firstRow reaches 8 × pageCount. Example: pageCount 2 ignores
  // firstRow 12 but firstRow 16 moves start on by kPageSize and fetches.
  if (firstRow - 8 * pageCount < 0) co_return;
  ++pageCount;
  start = start.value() + kPageSize;
  co_await getCustomers(context, false, false);
}

QCoro::Task<void> CustomerController::initCustomerGroups(QObject *context) {
  QPointer<CustomerController> self(this);
  std::optional<Reply<QList<CustomerGroupRecord>>> reply;
  try {
    reply = co_await CustomerRepository::groups(context);
  } catch (const std::exception &e) {
    qCWarning(lcCustomer) << "customer groups failed:" << e.what();
    co_return;
  }
  if (!self) co_return;
  // A reply without a list leaves no group to choose from.
  if (!*reply) qCInfo(lcCustomer) << "customer groups answered" << statusOf(reply->failure());
  // A refused reply empties the group records rather than keeping older ones.
  customerGroupRecords.set(*reply ? reply->value() : QList<CustomerGroupRecord>());
}

// ---- one customer --------------------------------------------------------------------------------------

QCoro::Task<void> CustomerController::getCustomerByID(QString customerId) {
  // Any newer open of a customer, or a sign-out, makes this load drop its reply.
  const quint64 generation = ++m_detailGeneration;
  // Cleared before the wait so the previous customer is not shown meanwhile.
  customerDetail.set(GetCustomerByDetailModel());
  qCInfo(lcCustomer) << "opening customer" << customerId;
  QPointer<CustomerController> self(this);
  std::optional<Reply<Data>> reply;
  try {
    reply = co_await CustomerRepository::customer(nullptr, customerId);
  } catch (const std::exception &e) {
    qCWarning(lcCustomer) << "customer" << customerId << "could not be loaded:" << e.what();
    co_return;
  }
  if (!self || generation != m_detailGeneration) co_return;
  if (!*reply) {
    qCInfo(lcCustomer) << "customer" << customerId << "answered" << statusOf(reply->failure());
    co_return;
  }
  GetCustomerByDetailModel model;
  model.data = reply->value();
  const QString id = model.data->id;
  customerDetail.set(std::move(model));
  // Set true on each load; loadCustomerForEdit may set it false again.
  canUpdateDetails = true;
  // The balance lands in m_lastPoints, not in the detail, hence the refresh below.
  co_await getCustomerSpringBigPoints(nullptr, id);
  if (!self || generation != m_detailGeneration) co_return;
  // The detail does not keep the balance; its readers are told once more.
  customerDetail.refresh();
}

// Result precedence: the reply's points ("0" when it has none); on no answer, the last points read
// for this customer or nullopt; otherwise, refusals and exceptions included, "0".
QCoro::Task<std::optional<QString>> CustomerController::getCustomerSpringBigPoints(QObject *context, QString customerId) {
  QPointer<CustomerController> self(this);
  try {
    const Reply<LoyaltyBalance> reply = co_await CustomerRepository::loyaltyBalance(context, customerId);
    if (reply) {
      const QString points = reply->points.value_or(QStringLiteral("0"));
      if (self) m_lastPoints.insert(customerId, points);
      co_return points;
    }
    if (!reply.failure().answered()) {
      // The call only refreshes the balance (an empty body that changes nothing), so no answer leaves the points
      // as they were read last. It is not sent again by itself.
      qCWarning(lcCustomer).noquote() << "the loyalty points were not refreshed:"
                                      << shown_text::logged(repo::failureCause(reply.failure()));
      if (self && m_lastPoints.contains(customerId)) co_return m_lastPoints.value(customerId);
      co_return std::nullopt;
    }
    // Refusals are not logged here; other failures with an answer are.
    if (reply.failure().kind != BackOfficeFailure::Kind::Refused)
      qCWarning(lcCustomer) << "error in getting spring big points: no balance in the reply";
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
  // Checked after trimming, so a first name of only blanks counts as missing.
  if (firstNameController.value().isEmpty()) {
    CommonMethod::showToastUsingDefaultSystem(context, QStringLiteral("First name is required!"),
                                              QStringLiteral("Error!"), QStringLiteral("error"));
    co_return false;
  }
  CustomerForm c;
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
  QPointer<CustomerController> self(this);
  // A copy is kept because `c` is moved into the request; the lookup after an unanswered save
  // needs what was sent.
  const CustomerForm sent = c;
  std::optional<Reply<CustomerSaved>> reply;
  // Consents go only with a new customer; an update sends none.
  if (!updateId) {
    CustomerConsents consents;
    consents.optedEmailClicked = optedEmailClicked.value();
    consents.optedSmsClicked = optedSmsClicked.value();
    consents.allowedEmail = allowedEmail.value();
    consents.allowedSms = allowedSms.value();
    // No try here: an exception from the repository reaches the caller as it is.
    reply = co_await CustomerRepository::create(context, std::move(c), consents);
  } else {
    reply = co_await CustomerRepository::update(context, std::move(c), *updateId);
  }
  if (!*reply) {
    // Only a failure that may still have saved goes to the lookup; any other failure is thrown as
    // a refusal below.
    if (repo::mayHaveBeenDone(reply->failure())) {
      // No answer by the deadline: the back office may have saved it. It is not sent again by itself; what the
      // back office holds now is looked up and said before the cashier can save again.
      qCWarning(lcCustomer) << (updateId ? "customer update" : "customer creation") << "not answered in time";
      QCoro::Task<QString> looking = heldAfterUnansweredSave(sent, updateId, repo::failureCause(reply->failure()));
      const QString told = co_await std::move(looking);
      // The caller gets the looked-up sentence as the exception's text.
      throw CustomerSaveUnconfirmed(told.toStdString());
    }
    qCWarning(lcCustomer) << (updateId ? "customer update refused:" : "customer creation refused:")
                          << statusOf(reply->failure());
    throw CustomerSaveError(refusalText(reply->failure()).toStdString());
  }
  qCInfo(lcCustomer) << (updateId ? "customer updated:" : "customer created:")
                     << (updateId ? *updateId : reply->value().id.value_or(QString()));
  // If the controller is gone, success is still reported, with nothing cleared or reloaded.
  if (!self) co_return true;
  for (RxString *f : {&dateOfBirthController, &emailController, &lastNameController, &firstNameController,
                      &locationController, &mobileNoController, &notesController, &governmentIdNumberController})
    f->set(QString());
  governmentId = QString();
  customerGroup = QString();
  // resetRows bumps the search generation, so a search in flight cannot refill the list before
  // this reload of the first page.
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

// Bumping the edit generation keeps a pending loadCustomerForEdit from filling the form that was
// just cleared.
void CustomerController::resetFormForNewCustomer() {
  ++m_editGeneration;
  clearForm();
  canUpdateDetails = false;
  // "None" matches the name getCustomers appends to the group names.
  customerGroup = QStringLiteral("None");
}

// Clears the form, reads the customer and fills the form fields; returns nullopt when the read
// fails or a newer reset or edit started meanwhile.
QCoro::Task<std::optional<Data>> CustomerController::loadCustomerForEdit(QObject *context, QString customerId) {
  const quint64 generation = ++m_editGeneration;
  clearForm();
  QPointer<CustomerController> self(this);
  std::optional<Reply<Data>> reply;
  try {
    reply = co_await CustomerRepository::customer(context, customerId);
  } catch (const std::exception &e) {
    qCWarning(lcCustomer) << "customer" << customerId << "could not be loaded for editing:" << e.what();
    co_return std::nullopt;
  }
  if (!self || generation != m_editGeneration) co_return std::nullopt;
  if (!*reply) {
    qCInfo(lcCustomer) << "customer" << customerId << "for editing answered" << statusOf(reply->failure());
    co_return std::nullopt;
  }
  const Data d = reply->value();
  const QString group = d.customer_group.value_or(QString());
  // When the customer's group is one of the loaded group records, canUpdateDetails is set false;
  // otherwise it is left as it was.
  for (const CustomerGroupRecord &r : customerGroupRecords.value())
    if (r.name == group) {
      canUpdateDetails = false;
      break;
    }
  // Only the first 10 characters of the date text are kept; a 19-character text is cut to 10.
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
  // The favourite store is taken from the store list by exact name.
  if (storeList.value()) {
    for (const GetStoreData &s : *storeList.value())
      if (s.name.value_or(QString()) == store) {
        favouriteStore = s;
        break;
      }
  }
  // No store list to choose from: the customer's store is kept as it is, so a save sends it back unchanged.
  if (!favouriteStore && !store.isEmpty() && !storeList.value()) favouriteStore = GetStoreData{std::nullopt, store};
  // A group not among the searched group names falls back to "None".
  customerGroup = customerGroupNames.value().contains(group) ? group : QStringLiteral("None");
  co_return d;
}

QCoro::Task<bool> CustomerController::saveNotes(QObject *context, QString text) {
  // Blank text, or a save already in flight, returns false with nothing sent; the flag keeps a
  // double tap to one request.
  if (text.trimmed().isEmpty() || m_savingNotes) co_return false;
  const std::optional<Data> shown = customerDetail.value().data;
  if (!shown) co_return false;
  // onSignOut bumps m_notesGeneration, so a reply arriving after sign-out is dropped.
  const quint64 generation = m_notesGeneration;
  m_savingNotes = true;
  const Data &d = *shown;
  CustomerForm c;
  c.firstName = d.first_name.value_or(QString());
  c.lastName = d.last_name.value_or(QString());
  c.mobile = d.mobile_no.value_or(QString());
  c.email = d.email_id.value_or(QString());
  const QString earlier = d.notes.value_or(QString());
  // The new text is appended on its own line. Example: "paid late" plus "called" becomes "paid
  // late\ncalled".
  c.notes = earlier.isEmpty() ? text : earlier + QLatin1Char('\n') + text;
  c.dateOfBirth = d.dateOfBirthText();
  c.governmentId = d.government_id.value_or(QString());
  c.governmentIdNumber = d.government_id_number.value_or(QString());
  c.location = d.location.value_or(QString());
  // The other fields are copied from the shown detail so the update sends them back unchanged.
  c.customerGroup = d.customer_group;
  c.favouriteStore = d.favourite_store;
  QPointer<CustomerController> self(this);
  std::optional<Reply<CustomerSaved>> reply;
  // An exception leaves `reply` empty, handled as a failure below without a toast.
  try {
    reply = co_await CustomerRepository::update(context, std::move(c), d.id);
  } catch (const std::exception &e) {
    qCWarning(lcCustomer) << "notes of customer" << d.id << "not saved:" << e.what();
  }
  if (!self) co_return false;
  // Cleared before the generation check, so a dropped reply still frees the next save.
  m_savingNotes = false;
  if (generation != m_notesGeneration) co_return false;
  if (!reply || !*reply) {
    const std::optional<BackOfficeFailure> failure =
        reply ? std::optional<BackOfficeFailure>(reply->failure()) : std::nullopt;
    qCInfo(lcCustomer) << "notes of customer" << d.id << "answered" << (failure ? statusOf(*failure) : 0);
    // A refusal says why in the back office's words; no reply has had its own toast from the transport.
    if (failure && (failure->answered() || !failure->transportError.isEmpty()))
      CommonMethod::showToastUsingDefaultSystem(context, refusalText(*failure), QStringLiteral("Notes not saved"),
                                                QStringLiteral("error"));
    co_return false;
  }
  qCInfo(lcCustomer) << "notes of customer" << d.id << "saved";
  // Success reloads the detail so the appended notes show.
  startTask(getCustomerByID(d.id), "customer reload after notes");
  co_return true;
}

// The date 18 years before the store's today. Example: 2024-02-29 has no 29 February in 2006, so
// it gives 2006-03-01; 2024-05-10 gives 2006-05-10.
QDate CustomerController::latestBirthDate(const QDate &storeToday) {
  const int year = storeToday.year() - 18;
  if (storeToday.month() == 2 && storeToday.day() == 29 && !QDate::isLeapYear(year)) return QDate(year, 3, 1);
  return QDate(year, storeToday.month(), storeToday.day());
}

// Every generation is bumped, so each load, search or save still waiting drops its reply.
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
  listLoadError = QString();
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
