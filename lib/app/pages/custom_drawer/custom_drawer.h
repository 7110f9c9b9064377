#pragma once
// The home screen's navigation column: a narrow column in the main colour with the logo at the top and one
// NavBarItem per visible entry. Entry i opens home page i; the last entry ("Logout") opens no page.
#include <QList>
#include <QString>
#include <QWidget>

class NavBarItem;

struct NavEntry {
  QString icon;
  QString label;
  bool visible = true;
};

class CustomDrawer : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 101;
  static constexpr int kLogoutEntry = 7;

  // The entries in order (index = home page index; entry 7 is sign-out).
  static const QList<NavEntry> &entries();

  explicit CustomDrawer(int selectedIndex, QWidget *parent = nullptr);

  // Marks the entry at `index` selected (the others not).
  void setSelectedIndex(int index);
  int selectedIndex() const { return m_selected; }
  // The item of entry `index` (nullptr for a hidden entry).
  NavBarItem *item(int index) const;
  // The visible items, top to bottom.
  QList<NavBarItem *> items() const;

Q_SIGNALS:
  void entryTapped(int index);

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QList<NavBarItem *> m_items; // one per entry; nullptr for a hidden one
  int m_selected = 0;
};
