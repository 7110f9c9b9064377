#pragma once
// The large arrow button of warehouse selection: 300 x 93, fully rounded ends with a 2 px black border,
// the label (size 35, bold) at the left and a black disc holding the forward arrow at the right.
#include <QAbstractButton>
#include <functional>

class MyButtom : public QAbstractButton {
  Q_OBJECT
public:
  MyButtom(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
  QSize sizeHint() const override { return {300, 93}; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  std::function<void()> m_onTap;
};
