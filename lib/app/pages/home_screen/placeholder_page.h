#pragma once
// The page of an area that is not in the terminal yet: its title and a line saying what it will hold.
#include <QWidget>

class PlaceholderPage : public QWidget {
  Q_OBJECT
public:
  PlaceholderPage(const QString &title, const QString &holds, QWidget *parent = nullptr);
};
