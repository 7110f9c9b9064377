#pragma once
// The progress block of the two sync screens: the line "Getting everything ready for you. This may take a
// few minutes" with the percentage, and a striped bar filled up to the fraction. The stripes turn with a
// 2-second repeating animation; changes of the fill are animated over 100 ms.
#include <QLabel>
#include <QVariantAnimation>
#include <QWidget>

class SyncProgressBar : public QWidget {
  Q_OBJECT
public:
  SyncProgressBar(int width, QWidget *parent = nullptr);
  // The fill, 0..1 (animated).
  void setFraction(double fraction);
  double fraction() const { return m_target; }
  // The stripes' turn, 0..1 (the running animation sets it).
  void setTurn(double turn);

protected:
  void paintEvent(QPaintEvent *) override;

private:
  double m_target = 0.0;
  double m_shown = 0.0;
  double m_turn = 0.0;
  QVariantAnimation m_fill;
};

class SyncProgressBlock : public QWidget {
  Q_OBJECT
public:
  // The line is body text (kBodyTextPx) on both screens, read from where the cashier stands; `barWidth` 400 on
  // the first-sync screen, 300 in the settings tab.
  static constexpr int kBodyTextPx = 14;
  SyncProgressBlock(int barWidth, QWidget *parent = nullptr);
  ~SyncProgressBlock() override;
  // Fraction 0..1, already capped or clamped by the caller.
  void setFraction(double fraction);
  QString percentText() const { return m_percent->text(); }
  QLabel *percentLabel() const { return m_percent; }
  SyncProgressBar *bar() const { return m_bar; }
  // The repeating stripe animation (started by the screens; it stops when the block goes).
  void startAnimation();
  void stopAnimation();

  // The percentage text of a fraction: one decimal and "%".
  static QString percentOf(double fraction);

private:
  QLabel *m_text;
  QLabel *m_percent;
  SyncProgressBar *m_bar;
  QVariantAnimation m_turn;
};

// The shared progress value of the sync screens: fetched / total when total is at least 1, otherwise 0.
double syncFraction(int fetched, int total);

// A small black circular progress indicator (the sync button while a synchronisation runs).
class SmallSpinner : public QWidget {
  Q_OBJECT
public:
  explicit SmallSpinner(int size, QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *) override;
  void showEvent(QShowEvent *) override;
  void hideEvent(QHideEvent *) override;

private:
  QVariantAnimation m_spin;
  int m_angle = 0;
};
