#pragma once
// The add and edit form of a customer, shown in place on the customers page. It edits the form values that
// CustomerController keeps and saves them through CustomerController::createNewCustomer. For an existing
// customer the fields are emptied, then filled from the back office; Save is offered only after that load
// succeeded.
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class CustomerController;
class CustomDropdown;
class QAbstractButton;
class QCalendarWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class QNetworkReply;
class QPlainTextEdit;
class QPushButton;
class QGridLayout;
class QVBoxLayout;

class CustomerAddScreen : public QWidget {
  Q_OBJECT
public:
  // `customerId` none: a new customer.
  CustomerAddScreen(std::function<void()> onBack, std::optional<QString> customerId, QWidget *parent = nullptr);
  ~CustomerAddScreen() override;

  bool isUpdate() const { return m_isUpdate; }
  bool isSaving() const { return m_isSaving; }
  QString imageUrl() const { return m_imageUrl; }

  // What the cashier sees and taps.
  QLabel *title() const { return m_title; }
  QAbstractButton *backButton() const { return m_back; }
  QLineEdit *field(const QString &caption) const; // "First name", "LastName", "GOVT .ID", "Birthdate",
                                                  // "Phone Number", "Location", "Email Address"
  QPlainTextEdit *notesField() const { return m_notes; }
  QLabel *firstNameError() const { return m_firstNameError; }
  // The message shown under a field ("" while its text is accepted).
  QString fieldError(const QString &caption) const;
  QLabel *loadError() const { return m_loadError; }
  CustomDropdown *customerGroupChoice() const { return m_group; }
  CustomDropdown *governmentIdTypeChoice() const { return m_govtIdType; }
  CustomDropdown *favouriteStoreChoice() const { return m_store; }
  QCheckBox *emailToggle() const { return m_emailToggle; }
  QCheckBox *smsToggle() const { return m_smsToggle; }
  QAbstractButton *scanButton() const { return m_scan; }
  QAbstractButton *removeButton() const { return m_remove; }
  QLabel *picture() const { return m_picture; }
  QPushButton *saveButton() const { return m_save; }

  // The Birthdate picker (as a tap on the field opens it); nullptr while closed.
  void openBirthDatePicker();
  QCalendarWidget *birthDateCalendar() const;
  // The picture source sheet of "Scan id": nullptr while closed.
  QWidget *pictureSourceSheet() const { return m_sheet; }

  // Save, as the button does.
  void save();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // The form's parts, built in this order by the constructor.
  void buildHeader(QVBoxLayout *col);
  void buildPicture(QVBoxLayout *col);
  void buildFields(QVBoxLayout *col);
  void buildOptIns(QGridLayout *grid);
  void buildSaveButton(QVBoxLayout *col);
  QLineEdit *addField(QGridLayout *grid, int row, int column, const QString &label, const QString &hint, RxString *value);
  QLabel *addRule(QGridLayout *grid, QLineEdit *edit, int row, int column, const QString &name,
                  std::function<std::optional<QString>(const QString &)> rule, int lines = 1);

  QCoro::Task<void> loadExisting();
  QCoro::Task<void> runSave();
  QCoro::Task<void> pickPicture(bool camera);
  void refreshFromController();
  void refreshChoices();
  void refreshPicture();
  void refreshSaveButton();
  void loadStoredPicture();
  bool validate();
  void openPictureSheet();

  CustomerController *m_controller;
  std::function<void()> m_onBack;
  std::optional<QString> m_customerId;
  bool m_isUpdate = false;
  bool m_isSaving = false;
  bool m_loaded = false;
  QString m_imageUrl;
  QPointer<QNetworkReply> m_imageReply;

  QLabel *m_title = nullptr;
  QAbstractButton *m_back = nullptr;
  QList<QPair<QString, QLineEdit *>> m_fields;
  struct FieldRule {
    QLineEdit *field;
    QLabel *error;
    std::function<std::optional<QString>(const QString &)> rule;
  };
  QList<FieldRule> m_rules;
  QPlainTextEdit *m_notes = nullptr;
  QLabel *m_firstNameError = nullptr;
  QLabel *m_loadError = nullptr;
  CustomDropdown *m_group = nullptr;
  CustomDropdown *m_govtIdType = nullptr;
  CustomDropdown *m_store = nullptr;
  QLabel *m_groupCaption = nullptr;
  QLabel *m_storeCaption = nullptr;
  QCheckBox *m_emailToggle = nullptr;
  QCheckBox *m_smsToggle = nullptr;
  QAbstractButton *m_scan = nullptr;
  QAbstractButton *m_remove = nullptr;
  QLabel *m_picture = nullptr;
  QPushButton *m_save = nullptr;
  QPointer<QCalendarWidget> m_calendar;
  QPointer<QWidget> m_sheet;
};
