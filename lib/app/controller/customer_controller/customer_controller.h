#pragma once
// The customer pages' shared state and their back-office requests: the add and edit form's values, the
// customers page's search and paging, the table's rows, the customer groups and the opened customer's
// detail. One instance for the whole run (registered by the splash screen); the pages look it up.
//
// Each kind of load keeps a generation: a reply to an older request writes nothing (a newer search, a
// customer opened after another, a sign-out in between).
#include "app/model/customer/customer_values.h"
#include "app/model/customer/filter_customer_model.h"
#include "app/model/customer/get_store_data.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// An entry of a choice: the id sent to the back office and the name shown.
struct IdName {
  QString id;
  QString name;
  bool operator==(const IdName &) const = default;
};

// The back office refused to save a customer (a status other than 200); the text is the reply's message.
class CustomerSaveError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A save that got no answer by its deadline: the back office may have saved it (a save carries no reference it
// could recognise a second one by). The text says so and what the back office holds now, looked up before the
// cashier can save again.
class CustomerSaveUnconfirmed : public CustomerSaveError {
public:
  using CustomerSaveError::CustomerSaveError;
};

class CustomerController : public QObject {
  Q_OBJECT
public:
  static constexpr int kPageSize = 10;

  explicit CustomerController(QObject *parent = nullptr);

  // --- the add and edit form ---
  RxString firstNameController, lastNameController, emailController, governmentIdNumberController,
      dateOfBirthController, mobileNoController, locationController, notesController;
  RxBool allowedEmail{false}, allowedSms{false}, optedSmsClicked{false}, optedEmailClicked{false};
  Rx<QList<CustomerGroupRecord>> customerGroupRecords;
  Rx<QStringList> customerGroupNames;
  RxBool canUpdateDetails{true};
  bool removeImage = false;
  QString base64Image;
  std::optional<QDate> pickedDateOfBirth;
  std::optional<QString> pickedDateOfBirthText;
  std::optional<QString> customerGroup;
  QString governmentId;
  std::optional<GetStoreData> favouriteStore;
  // Nothing fills these two: the loaded government_id and favourite_store are sent back unchanged.
  Rx<QList<IdName>> governmentIdTypes;
  Rx<std::optional<QList<GetStoreData>>> storeList;

  // --- the customers page ---
  const QList<IdName> searchTypes{{QString(), QStringLiteral("All")},
                                  {QStringLiteral("name"), QStringLiteral("Name")},
                                  {QStringLiteral("mobile_no"), QStringLiteral("Phone")},
                                  {QStringLiteral("email"), QStringLiteral("Email")},
                                  {QStringLiteral("govt_id"), QStringLiteral("Govt ID")}};
  RxString searchController;
  std::optional<QString> searchType;
  Rx<FilterCustomerModel> filterCustomerModel;
  RxInt start{0};
  int pageCount = 9;
  RxInt totalRecords{0};
  // The rows of the table; a batch sits at its start offset, with placeholder rows before it when an
  // earlier batch has not arrived.
  Rx<QList<FilterCustomerData>> customerList;
  // Why the last load of the table failed ("" when it was answered): the page says so with a retry instead
  // of an empty table.
  RxString listLoadError;
  RxString sortOrder;
  Rx<GetCustomerByDetailModel> customerDetail;
  // The customers page's mode, kept for the whole run (the page is made anew at every visit): list when the
  // three flags are clear.
  bool isCustomerDetailShown = false;
  bool isCustomerAddShown = false;
  bool isCustomerEditShown = false;
  QString editCustomerId;

  // One search request for `start`. With the search type "mobile_no" only a text of 4, 7, 10 or 11
  // characters is sent. A refused or unreadable reply changes nothing further; the rows emptied before stay
  // empty.
  QCoro::Task<void> getCustomers(QObject *context, bool clearList, bool resetPageCount);
  // Empties the rows and starts over from the first batch (start and pageCount 0).
  void resetRows();
  // The table moved to the page whose first row is `firstRow`: loads the next batch when it is needed.
  QCoro::Task<void> pageChanged(QObject *context, int firstRow);
  // Reloads customerGroupRecords from the group list request.
  QCoro::Task<void> initCustomerGroups(QObject *context);
  // Opens a customer: customerDetail is emptied at once, then filled from the back office and refreshed
  // once more after the loyalty balance. A failed load leaves it empty.
  QCoro::Task<void> getCustomerByID(QString customerId);
  // The customer's balance at the outside loyalty service as text; "0" when the back office answered without
  // one. The call refreshes the balance (a POST with an empty body, which changes no points): when no answer
  // comes it is not sent again by itself and the points it gave last for this customer (in this session) stand;
  // none when it gave none yet.
  QCoro::Task<std::optional<QString>> getCustomerSpringBigPoints(QObject *context, QString customerId);
  // Saves the form: a new customer without `updateId`, else that customer. False when the first name is
  // empty (nothing sent); throws CustomerSaveError on a refusal (the fields are kept), CustomerSaveUnconfirmed
  // when no answer came by the deadline (with what the back office holds now).
  QCoro::Task<bool> createNewCustomer(QObject *context, std::optional<QString> updateId = std::nullopt);

  // The edit form's load: the form's fields are emptied, then filled from the customer. Returns the
  // record, or none when it could not be loaded (a failure, another status, or an older load).
  QCoro::Task<std::optional<Data>> loadCustomerForEdit(QObject *context, QString customerId);
  // The new-customer form's starting values.
  void resetFormForNewCustomer();
  // Empties the form's text fields, the choices and the picture.
  void clearForm();

  // Notes of the shown customer: the text is appended on a new line to the record's notes and sent with the
  // update body built from the shown record. Empty text or a save under way sends nothing (false). True on
  // 200, after which the record reloads.
  QCoro::Task<bool> saveNotes(QObject *context, QString text);
  bool isSavingNotes() const { return m_savingNotes; }

  // The latest birth date the form accepts: the store's today 18 years back (29 February gives 1 March).
  static QDate latestBirthDate(const QDate &storeToday);
  static QDate earliestBirthDate() { return QDate(1900, 1, 1); }

  // Sign-out: the form, the search, the rows and counts, the groups, the detail and the page mode go back to
  // their start, and a reply still under way writes nothing.
  void onSignOut();

private:
  quint64 m_searchGeneration = 0;
  quint64 m_detailGeneration = 0;
  quint64 m_editGeneration = 0;
  quint64 m_notesGeneration = 0;
  bool m_savingNotes = false;
  QHash<QString, QString> m_lastPoints; // the loyalty points the back office gave last, by customer id
};
