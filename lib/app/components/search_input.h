#pragma once
// The search field: a pill-shaped box with the search icon, the text, an optional removable chip and, while
// there is text, a clear button. Every edit reports the text at once; Enter submits it; the clear button
// empties the field, reports the clear and then submits "". After its first frame it hands the keyboard to the
// scanner switch's owner (turns the switch on) and turns it off when it goes away; 200 ms after it is made it
// reports the text it started with.
#include "app/components/colors.h"
#include "core/observable.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

class SearchInput : public QWidget {
  Q_OBJECT
public:
  struct Options {
    QString chipLabel;                         // empty: no chip
    std::function<void()> onChipRemoved;
    QString hint;
    int maxWidth = 600;
    QColor background = softFill();
    std::function<void(bool)> onFocusChanged;  // optional
  };

  // The text of `controller` is the field's text (both ways).
  SearchInput(RxString *controller, std::function<void(const QString &)> onChanged,
              std::function<void(const QString &)> onSubmitted, std::function<void()> onCleared,
              const Options &options, QWidget *parent = nullptr);
  ~SearchInput() override;

  // Delay of the first report (tests shorten it).
  static void setInitialReportMs(int ms);

  QLineEdit *field() const { return m_field; }
  QToolButton *clearButton() const { return m_clear; }
  QToolButton *chip() const { return m_chip; }
  int textLength() const { return m_length; }
  bool hasFieldFocus() const { return m_focused; }

protected:
  void paintEvent(QPaintEvent *) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void updateClear();

  QPointer<RxString> m_controller;
  std::function<void(const QString &)> m_onChanged;
  std::function<void(const QString &)> m_onSubmitted;
  std::function<void()> m_onCleared;
  Options m_options;
  QLineEdit *m_field;
  QToolButton *m_clear;
  QToolButton *m_chip = nullptr;
  int m_length = 0;
  bool m_focused = false;
};
