#pragma once
// The quick-add dialog: the batch to sell from, then "Add To Cart" (and, for a cart line, "Update Batch No.").
#include "app/components/modal_dialog.h"
#include "app/model/items_model/main_item_data.h"

#include <QComboBox>
#include <QList>
#include <QCoro/QCoroTask>
#include <QPushButton>
#include <functional>
#include <optional>

class ProductComponentAddToCartDialog : public DialogCard {
  Q_OBJECT
public:
  using AddAction = std::function<QCoro::Task<std::optional<bool>>(QString batchNo, bool onlyUpdateBatchNumber)>;

  static constexpr int kWidth = 400;

  ProductComponentAddToCartDialog(MainItemData item, QList<BatchChoice> batchEntries, AddAction add,
                                  bool batchEntriesLoaded, bool isEdit, QWidget *parent = nullptr);

  // The item's "stockEntries" (none when it is not a list), in order.
  static QList<BatchChoice> batchChoicesOf(const MainItemData &item);

  QString chosenBatchNumber() const { return m_chosen; }
  QComboBox *batchDropdown() const { return m_dropdown; }
  QPushButton *addButton() const { return m_add; }
  QPushButton *updateButton() const { return m_update; }
  QString title() const { return m_title; }

private:
  QCoro::Task<void> updateBatch();

  MainItemData m_item;
  AddAction m_addAction;
  QString m_chosen;
  QString m_title;
  QComboBox *m_dropdown = nullptr;
  QPushButton *m_add = nullptr;
  QPushButton *m_update = nullptr;
};

// Opens the dialog centred over the application view (not waited for: the dialog acts on its own).
DialogBarrier *openProductAddToCartDialog(QObject *context, ProductComponentAddToCartDialog *dialog);
