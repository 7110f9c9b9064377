#pragma once
// The page under "/checkout" until the tender screen registers that route: it says that tendering is not
// available and leads back to the sale.
#include <QPushButton>
#include <QWidget>

class AppNavigator;

class CheckoutPlaceholder : public QWidget {
  Q_OBJECT
public:
  explicit CheckoutPlaceholder(QWidget *parent = nullptr);
  QPushButton *backButton() const { return m_back; }

private:
  QPushButton *m_back;
};

// Registers the page under "/checkout" unless a screen is already registered there.
void registerCheckoutPlaceholder(AppNavigator &navigator);
