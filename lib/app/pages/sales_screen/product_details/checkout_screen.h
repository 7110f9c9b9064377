#pragma once
// The tender page of a sale: on the left the amount still to pay and one tile per payment mode, or the
// numpad of the selected mode; on the right the invoice summary with the payments and the Tender button.
// The rules are CheckoutState's; this page shows its fields and calls its operations.
#include "app/components/terminal_wait_panel.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/pages/sales_screen/product_details/custom_numpad.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

class CustomNumpad;
class SalesController;
class QHBoxLayout;

class CheckoutScreen : public QWidget {
  Q_OBJECT
public:
  explicit CheckoutScreen(bool skipOrderStatusUpdate, QWidget *parent = nullptr);
  ~CheckoutScreen() override;

  CheckoutState *state() const { return m_state; }
  CustomNumpad *numpad() const { return m_numpad; }
  // The back control: closes the numpad first; refused while a card payment runs; asks before leaving
  // approved card payments unrecorded.
  void goBack();
  // A tile, as a tap.
  void tapTile(int index);
  // The wait on the card terminal: its panel, the time left, "Cancel on the terminal".
  QWidget *terminalWait() const { return m_wait; }
  QLabel *terminalWaitTime() const { return m_waitTime; }
  QPushButton *cancelOnTerminalButton() const { return m_cancelOnTerminal; }
  // The open question "Did the payment go through?" (nullptr when none is open).
  QWidget *terminalQuestion() const;

  // The icon asset of the tile at `index` (same rules as the tiles).
  static QString tileIcon(const QList<AmountReceived> &lines, int index, bool hasCustomer);

private:
  QWidget *buildMainPage();
  QWidget *buildPaymentSide();
  QWidget *buildTilesPage();
  QWidget *buildSummaryColumn();
  QWidget *buildSummary();
  QHBoxLayout *buildSummaryHeadings();
  void buildSummaryTotals(QVBoxLayout *sum);
  QPushButton *buildTenderButton();
  QWidget *buildDonePage();
  void refresh();
  void refreshTexts();
  void rebuildTiles();
  QStringList tileModes() const;
  void rebuildItems();
  void rebuildPayments();
  void syncNumpad();
  void refreshWait();
  void askTerminalQuestion();

  CheckoutState *m_state = nullptr;
  SalesController *m_sales = nullptr;
  QTimer m_tick;

  QPushButton *m_back = nullptr;
  QStackedWidget *m_left = nullptr;
  QWidget *m_tilesPage = nullptr;
  QLabel *m_amountToPay = nullptr;
  QWidget *m_tileGrid = nullptr;
  QWidget *m_numpadPage = nullptr;
  QVBoxLayout *m_numpadHolder = nullptr;
  QPointer<CustomNumpad> m_numpad;
  int m_numpadLine = -1;
  qint64 m_numpadDue = 0;
  // The modes the tiles show (id and name of each line): the tiles are made again when the lines change.
  QStringList m_tileModes{QStringLiteral("none yet")};

  QLabel *m_customer = nullptr;
  QLabel *m_points = nullptr;
  QVBoxLayout *m_itemsBox = nullptr;
  QLabel *m_subTotal = nullptr, *m_discount = nullptr, *m_reward = nullptr, *m_deposits = nullptr,
         *m_promotions = nullptr, *m_invoiceTotal = nullptr, *m_printers = nullptr, *m_connected = nullptr,
         *m_autoPrint = nullptr;
  QWidget *m_rewardRow = nullptr;
  QVBoxLayout *m_taxBox = nullptr;
  QLabel *m_taxNote = nullptr;
  QVBoxLayout *m_paymentsBox = nullptr;
  QPushButton *m_tenderButton = nullptr;
  QStackedWidget *m_root = nullptr;
  TerminalWaitPanel *m_wait = nullptr;
  QLabel *m_waitTime = nullptr;
  QPushButton *m_cancelOnTerminal = nullptr;
  QPointer<QWidget> m_question;
};
