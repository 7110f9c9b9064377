#pragma once
// The terminal's colours. The two application colours come from the environment file (APP_COLOR_HEX,
// APP_SECONDARY_COLOR_HEX: six hex digits RRGGBB, made opaque) and are computed at first use.
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// Opaque colour of six hex digits "RRGGBB" (no "#"); std::nullopt for anything else (empty, other length,
// non-hex characters).
std::optional<QRgb> parseAppColorHex(const QString &hex);

// Used when the environment's value is missing or unreadable: the terminal keeps working in this colour.
inline constexpr QRgb kDefaultAppColor = 0xFF6C2BD9;
inline constexpr QRgb kDefaultSecondaryAppColor = 0xFF2B2B2B;

QColor appColor();
QColor secondaryAppColor();
// Forgets the computed application colours so the next read parses the environment again (tests).
void resetAppColorsForTests();

// The palette: every fixed colour of the screens, named by what it is for. Style sheets name them as
// "@name" (see app_style.h); painting code calls them. Nothing else in the screens spells a colour.

// Text
inline QColor inkText() { return QColor::fromRgba(0xFF1F1F1F); }    // main text on white and light grey
inline QColor inkDark() { return QColor::fromRgba(0xFF1A1A1A); }    // text of fields, lists and forms
inline QColor nearBlack() { return QColor::fromRgba(0xFF111111); }  // dialog message text
inline QColor pureBlack() { return QColor::fromRgba(0xFF000000); }
inline QColor charcoal() { return QColor::fromRgba(0xFF333333); }   // secondary button text
inline QColor statusGrey() { return QColor::fromRgba(0xFF404040); } // small status lines under a heading
inline QColor darkGrey() { return QColor::fromRgba(0xFF424242); }   // captions, the close action
inline QColor backArrowGrey() { return QColor::fromRgba(0xFF555555); }  // the back arrow of the sign-in pages
inline QColor mutedText() { return QColor::fromRgba(0xFF595959); }  // secondary and disabled text (7:1 on white)
inline QColor tabGrey() { return QColor::fromRgba(0xFF5F5F5F); }    // an unselected pill tab
inline QColor iconGrey() { return QColor::fromRgba(0xFF5F6368); }   // icons and glyphs drawn as text
inline QColor slate() { return QColor::fromRgba(0xFF5F6470); }      // outlines and the waiting action's fill
inline QColor placeholderGrey() { return QColor::fromRgba(0xFF6B6B6B); } // hint text of every field (4.6:1 on grey, 5.3:1 on white)
inline QColor warningText() { return QColor::fromRgba(0xFF6B4E00); } // a warning line on white
inline QColor taxNoteText() { return QColor::fromRgba(0xFF7A4100); } // a sale whose tax was not worked out (8.1:1 on white)
inline QColor cssGrey() { return QColor::fromRgba(0xFF808080); } // glyph of the search field's clear button
inline QColor cancelGrey() { return QColor::fromRgba(0xFF737373); } // the cancel button of a confirmation
inline QColor unknownGrey() { return QColor::fromRgba(0xFF9E9E9E); } // a state not known yet, inactive lines
inline QColor grey() { return QColor::fromRgba(0xFF999999); }
// Grey for text on the light backgrounds: readable (at least 4.5:1) where grey() is not.
inline QColor greyText() { return QColor::fromRgba(0xFF666666); }
// Fill of a button that waits for its input (white text on it stays readable).
inline QColor inactiveFill() { return QColor::fromRgba(0xFF6B7080); }
// Fill of a disabled action button (white text on it stays readable).
inline QColor disabledFill() { return QColor::fromRgba(0xFF767676); }
inline QColor textGrey() { return QColor::fromRgba(0xFF515151); }
inline QColor textGrey1() { return QColor::fromRgba(0xFF969BA8); }
inline QColor textGrey2() { return QColor::fromRgba(0xFFDADCE1); } // hairlines, borders, dividers

// Lines and fills
inline QColor fieldBorder() { return QColor::fromRgba(0xFF8A8A8A); }
inline QColor sandBorder() { return QColor::fromRgba(0xFFA39C8A); }  // border of text areas and code fields
inline QColor pressedGrey() { return QColor::fromRgba(0xFFBDBDBD); } // the current page of a pager
inline QColor lightBorder() { return QColor::fromRgba(0xFFC4C4C4); } // border of a read-only field
inline QColor selectedFill() { return QColor::fromRgba(0xFFD6D6D6); } // the selected tab of a tab row
inline QColor lightFill() { return QColor::fromRgba(0xFFE0E0E0); }   // secondary buttons, chips, dividers
inline QColor fieldFill() { return QColor::fromRgba(0xFFEEEEEE); }   // search fields and soft buttons
inline QColor softFill() { return QColor::fromRgba(0xFFF0F0F0); }
inline QColor hoverFill() { return QColor::fromRgba(0xFFF0F1F5); }   // hovered and alternate rows
inline QColor disabledFieldFill() { return QColor::fromRgba(0xFFF5F5F5); }
inline QColor whiteGrey() { return QColor::fromRgba(0xFFF5F7FB); }   // panels and summary boxes
inline QColor readOnlyFill() { return QColor::fromRgba(0xFFF7F7F7); }
inline QColor pureWhite() { return QColor::fromRgba(0xFFFFFFFF); }
inline QColor signInSand() { return QColor::fromRgba(0xFFF2F1EB); } // the sign-in pages' form side
inline QColor syncCream() { return QColor::fromRgba(0xFFFFFCF2); }  // the catalogue download page
inline QColor avatarFill() { return QColor::fromRgba(0xFFE4E6EC); }  // the circle of a customer without a picture
inline QColor avatarFigure() { return QColor::fromRgba(0xFF8A8F9C); } // the figure drawn in it
inline QColor rewardButtonGrey() { return QColor::fromRgba(0xFFDDDDDD); } // a reward that cannot be applied now
inline QColor messageBarFill() { return QColor::fromRgba(0xFF323232); } // the plain message bar at the foot
inline QColor printInk() { return QColor::fromRgba(0xFF212121); }   // the text of a printed invoice
inline QColor lightPink() { return QColor::fromRgba(0xFFF5EAFF); }

// States
inline QColor dangerRed() { return QColor::fromRgba(0xFFC62828); }      // refunds, cancel, the failed sale
inline QColor dangerDark() { return QColor::fromRgba(0xFFB71C1C); }  // remove actions and failure lines
inline QColor refusedText() { return QColor::fromRgba(0xFFB3261E); }   // a refused entry's message and border
inline QColor alertText() { return QColor::fromRgba(0xFFD32F2F); }   // out of stock
inline QColor refusalRed() { return QColor::fromRgba(0xFFB21807); }  // the cart's refusals and the age limit
inline QColor offlineRed() { return QColor::fromRgba(0xFFFF0000); }  // the strip across the home screen while offline (no text)
inline QColor refusedFill() { return QColor::fromRgba(0xFFFDECEC); } // a refused field
inline QColor successGreen() { return QColor::fromRgba(0xFF1B7F3B); }     // the completed sale, a chosen terminal
inline QColor successDark() { return QColor::fromRgba(0xFF0F6E0F); } // "it went through", paid in full
inline QColor connectedGreen() { return QColor::fromRgba(0xFF2E7D32); } // a connected device
inline QColor noticeFill() { return QColor::fromRgba(0xFFFFF4CC); }  // a notice the cashier must read
inline QColor noticeBorder() { return QColor::fromRgba(0xFFB8860B); }
inline QColor closeAmber() { return QColor::fromRgba(0xFFDCA10F); }  // the close action of the rewards panel
inline QColor waitFill() { return QColor::fromRgba(0xFFFFF8E1); }    // waiting on the card terminal
inline QColor waitBorder() { return QColor::fromRgba(0xFFF0C36D); }
inline QColor keptRed() { return QColor::fromRgba(0xFF8A1C1C); }    // invoices kept on the terminal after a failure
inline QColor brandPurple() { return QColor::fromRgba(0xFF874AC9); } // the device registration page
inline QColor progressAccent() { return QColor::fromRgba(0xFFE040FB); }
inline QColor progressPurple() { return QColor::fromRgba(0xFF9C27B0); }

// Shades: colours drawn over others
inline QColor barrierShade() { return QColor::fromRgba(0x8A000000); }     // black at 54 %, behind a dialog
inline QColor navSelectedShade() { return QColor::fromRgba(0x1FFFFFFF); } // white at 12 %, the chosen menu entry
inline QColor toastSuccessFill() { return QColor::fromRgba(0xF00F6E0F); } // successDark at 94 %, a success toast
inline QColor toastErrorFill() { return QColor::fromRgba(0xF0C62828); }   // dangerRed at 94 %, an error toast
inline QColor clearWhite() { return QColor::fromRgba(0x00FFFFFF); }       // no fill (a button without one)
inline QColor pressedShade() { return QColor::fromRgba(0x14000000); }     // black at 8 %, over a pressed button
inline QColor formInk() { return QColor::fromRgba(0xDE000000); }          // black at 87 %, the text of a form field

// Black or white, whichever reads better on `fill` (at least 4.5:1 on any opaque fill).
QColor readableTextOn(const QColor &fill);

// The colours of a user's initials badge, chosen by the user's position.
inline const QList<QColor> &avatarColours() {
  static const QList<QColor> colours = {QColor::fromRgba(0xFFE91E63), QColor::fromRgba(0xFFF44336), QColor::fromRgba(0xFF9C27B0),
                                        QColor::fromRgba(0xFF4CAF50), QColor::fromRgba(0xFF2196F3), QColor::fromRgba(0xFFCDDC39),
                                        QColor::fromRgba(0xFF03A9F4), QColor::fromRgba(0xFFFF9800)};
  return colours;
}
