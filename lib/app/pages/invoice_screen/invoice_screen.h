#pragma once
// The Invoice page of the home screen, behind "POS_VIEW_INVOICE": the invoice list, the details of one
// invoice or the refund of one invoice, in one place, chosen by the home controller's two invoice flags.
// It always opens on the list.
// The accessors below convert QPointers, which needs the complete types in every file that includes this one.
#include "app/pages/invoice_screen/invoice_details_screen.h"
#include "app/pages/invoice_screen/invoice_list_screen.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class HomeScreenController;
class InvoiceDetailsScreen;
class InvoiceListScreen;
class PermissionWrapper;
class QVBoxLayout;

namespace InvoicePages {
// Makes the refund page of an invoice; `back` returns to the invoice's details.
using RefundPageFactory = std::function<QWidget *(const QString &invoiceName, std::function<void()> back)>;
// Registers (or with an empty factory removes) the refund page the Invoice page shows in place.
void registerRefundPage(RefundPageFactory factory);
RefundPageFactory refundPageFactory();
} // namespace InvoicePages

class InvoiceScreen : public QWidget {
  Q_OBJECT
public:
  explicit InvoiceScreen(QWidget *parent = nullptr);
  ~InvoiceScreen() override;

  PermissionWrapper *gate() const { return m_gate; }
  QString selectedName() const { return m_selected; }
  // The view shown (nullptr when another one is).
  InvoiceListScreen *list() const { return m_list; }
  InvoiceDetailsScreen *details() const { return m_details; }
  QWidget *refundPage() const { return m_refund; }

Q_SIGNALS:
  // The view changed (list, details or refund).
  void viewChanged();

private:
  void scheduleView();
  void showView();

  PermissionWrapper *m_gate = nullptr;
  QWidget *m_body = nullptr;
  QVBoxLayout *m_bodyLayout = nullptr;
  QPointer<HomeScreenController> m_home;
  QString m_selected;
  QWidget *m_view = nullptr;
  QPointer<InvoiceListScreen> m_list;
  QPointer<InvoiceDetailsScreen> m_details;
  QPointer<QWidget> m_refund;
  bool m_viewPending = false;
  // The invoice the details last showed (and its name): the details made again for it, back from its refund,
  // keep it in view when they cannot load it again.
  QString m_lastShownName;
  std::shared_ptr<const ShownInvoice> m_lastShown;
};
