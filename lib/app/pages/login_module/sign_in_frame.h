#pragma once
// The frame of the sign-in, tenant and registration screens: a picture pane over the left two thirds of the
// width and a form pane over the last third.
#include "app/components/colors.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

class SignInPicturePane : public QWidget {
  Q_OBJECT
public:
  SignInPicturePane(const QString &assetKey, QWidget *parent = nullptr);
  QString assetKey() const { return m_key; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString m_key;
  QPixmap m_picture;
};

class SignInFrame : public QWidget {
  Q_OBJECT
public:
  SignInFrame(const QString &pictureKey, QColor formBackground = signInSand(), QWidget *parent = nullptr);
  // The form pane: screens add their content to its layout.
  QWidget *formPane() const { return m_form; }
  QVBoxLayout *formLayout() const { return m_formLayout; }

private:
  QWidget *m_form;
  QVBoxLayout *m_formLayout;
};

// The logo of the form pane ("assets/images/png/drawerN.png"), `height` pixels high.
QWidget *makeSignInLogo(int height, QWidget *parent = nullptr);
// A label in the given size and weight, optionally in a colour.

QLabel *makeSignInLabel(const QString &text, double size, int weight, QWidget *parent,
                        const QColor &color = pureBlack());
