#pragma once
// Views shared by the cash pages: the cash app bar, the status badge, a drawer tile and the grid of drawer
// tiles. A text on a coloured background takes readableTextOn (colors.h).
#include "app/components/colors.h"
#include "app/model/authentication/drawer_model.h"

#include <QColor>
#include <QLabel>
#include <QWidget>
#include <functional>

class CashController;

// The grey of closed items (badges, pictures): dark enough for white text.
QColor closedGrey();
// The green of open items.
QColor openGreen();

// The cash app bar: a white bar 78 high with the bold title "Cash Management", and, unless `noBack`, the back
// arrow before it (clears drawerSelectPending and goes back one page).
class CashAppBar : public QWidget {
  Q_OBJECT
public:
  explicit CashAppBar(bool noBack, QWidget *parent = nullptr);
  QWidget *backButton() const { return m_back; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QWidget *m_back = nullptr;
};

// A rounded pill: with cash wording "Cashed In" / "Cashed Out", else "Open" / "Closed"; green when open or
// always green, grey otherwise.
class SafeDrawerStatusBadge : public QLabel {
  Q_OBJECT
public:
  SafeDrawerStatusBadge(bool isOpen, bool cashWording, bool alwaysGreen, QWidget *parent = nullptr);
  QColor background() const { return m_background; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QColor m_background;
};

// One drawer tile: the picture (grey when closed), the name, and a badge by the offline flags, the opening
// device and the button name. A tap runs `onTap`.
class DrawerContainer : public QWidget {
  Q_OBJECT
public:
  DrawerContainer(const QString &openedByDeviceId, bool offlineTile, const QString &name, const QString &buttonName,
                  std::function<void()> onTap, QWidget *parent = nullptr);
  QString badgeText() const { return m_badgeText; }
  QColor badgeColour() const { return m_badgeColour; }
  QString picture() const { return m_picture; }
  QString name() const { return m_name; }

protected:
  void mouseReleaseEvent(QMouseEvent *e) override;
  void paintEvent(QPaintEvent *) override;

private:
  std::function<void()> m_onTap;
  QString m_badgeText;
  QColor m_badgeColour;
  QString m_picture;
  QString m_name;
};

// The tiles in rows that fill the width: each at most 180 wide, 20 apart, width to height 15 to 19.
class DrawerListView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kMaxTileWidth = 180;
  static constexpr int kGap = 20;
  explicit DrawerListView(QWidget *parent = nullptr);
  void addTile(QWidget *tile);
  QList<QWidget *> tiles() const { return m_tiles; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent *) override;

private:
  void place(int width);
  QList<QWidget *> m_tiles;
};
