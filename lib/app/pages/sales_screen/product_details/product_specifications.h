#pragma once
// The Specifications and Notes tabs of the product details panel.
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <functional>

class ProductDetailsController;

// One label over one value (an absent value shows as empty text). Both are plain text.
class ProductInfoVal : public QWidget {
  Q_OBJECT
public:
  ProductInfoVal(const QString &label, const QString &value, QWidget *parent = nullptr);
  void setValue(const QString &value);
  QString label() const { return m_label->text(); }
  QString value() const { return m_value->text(); }

private:
  QLabel *m_label;
  QLabel *m_value;
};

// A read-only card of the shown item: name, type, weights, CHC and THC ranges, terpenes, description.
// Redrawn whenever the details controller's itemDetail changes.
class Specifications : public QWidget {
  Q_OBJECT
public:
  // `details` nullptr: the registered ProductDetailsController.
  explicit Specifications(ProductDetailsController *details = nullptr, QWidget *parent = nullptr);

  ProductInfoVal *productName() const { return m_name; }
  ProductInfoVal *type() const { return m_type; }
  ProductInfoVal *netWeight() const { return m_net; }
  ProductInfoVal *equivalentTo() const { return m_equivalent; }
  ProductInfoVal *chc() const { return m_chc; }
  ProductInfoVal *thc() const { return m_thc; }
  ProductInfoVal *terpenes() const { return m_terpenes; }
  QLabel *description() const { return m_description; }

  void refresh();

private:
  ProductDetailsController *m_details;
  ProductInfoVal *m_name, *m_type, *m_net, *m_equivalent, *m_chc, *m_thc, *m_terpenes;
  QLabel *m_description;
};

// The item's notes, and their replacement on the back office. View mode shows the text ("No notes added!"
// when empty) and "Edit"; edit mode an input with "Cancel" and "Submit" ("Please wait..." while saving).
class Notes : public QWidget {
  Q_OBJECT
public:
  // Takes the typed text; completes when the save has finished.
  using SaveAction = std::function<QCoro::Task<void>(QString text)>;

  Notes(SaveAction save, bool busy, const QString &notesText, QWidget *parent = nullptr);

  void setNotesText(const QString &text);
  void setBusy(bool busy);
  bool isEditing() const { return m_editing; }

  // Enter edit mode with the current notes in the input.
  void handleEdit();
  void handleCancel();
  QCoro::Task<void> handleSubmit();

  QLabel *notesLabel() const { return m_text; }
  QPushButton *editButton() const { return m_edit; }
  QLineEdit *input() const { return m_input; }
  QPushButton *cancelButton() const { return m_cancel; }
  QPushButton *submitButton() const { return m_submit; }

private:
  void sync();
  SaveAction m_save;
  bool m_busy;
  QString m_notes;
  bool m_editing = false;
  QStackedWidget *m_modes;
  QLabel *m_text;
  QPushButton *m_edit;
  QLineEdit *m_input;
  QPushButton *m_cancel;
  QPushButton *m_submit;
};
