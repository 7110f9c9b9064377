/*
 * Declares the tab selector of the Printers tab and the option type it reports.
 */
#pragma once
#include "app/components/modal_dialog.h"
#include "app/model/printer_model/printer_model.h"
#include "engine/services.h"

#include <QCheckBox>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

class PrinterController;
class QVBoxLayout;
class QGridLayout;

// Which of the two printer lists is shown. Each value maps to exactly one button of PrinterTabs.
enum class TabOptions { ScanPrinters, SavedPrinters };

// The two tab buttons "Scan Printers" and "Saved Printers"; the selected one has a grey background.
class PrinterTabs : public QWidget {
  Q_OBJECT
public:
  // onSelect may be empty; clicks are then ignored. selected only sets the first styling.
  PrinterTabs(TabOptions selected, std::function<void(TabOptions)> onSelect, QWidget *parent = nullptr);
  QPushButton *button(TabOptions option) const;
  // Restyles both buttons, so exactly one looks selected afterwards.
  void setSelected(TabOptions selected);

private:
  QPushButton *buildTab(const QString &label, TabOptions option, TabOptions selected);
  static void styleTab(QPushButton *button, bool selected);
  std::function<void(TabOptions)> m_onSelect;
  QPushButton *m_scan = nullptr;
  QPushButton *m_saved = nullptr;
};
