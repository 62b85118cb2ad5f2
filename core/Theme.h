// The look shared by every window: colours and fonts, in one place so a
// change of shade or face is made once. Plain values (0xRRGGBB, family names,
// point sizes) so this floor needs no Qt Gui; windows build QColor and QFont
// from them.
#pragma once

#include <cstdint>

namespace corvalis::theme {

// Fonts.
inline constexpr const char* kWindowFont = "Tahoma"; // controls and grids
inline constexpr int kWindowFontPoints = 9;
inline constexpr const char* kCaptionFont = "Arial"; // titles, dates, message headings
inline constexpr int kSmallFontPoints = 7;           // hints under a field

// The backup window keeps the older dialog face.
inline constexpr const char* kBackupFont = "MS Sans Serif";
inline constexpr int kBackupFontPoints = 8;

// Colours.
inline constexpr uint32_t kNavy = 0x10264D; // main window and button bands
inline constexpr uint32_t kMessageBackground = 0xF2F6FA;
inline constexpr uint32_t kMessageText = 0x172B4D;
inline constexpr uint32_t kHeaderBand = 0xDCE8F5;        // the history viewer's top band
inline constexpr uint32_t kRegisterAlternate = 0xD9F4FF; // alternate rows of the register
inline constexpr uint32_t kHistoryAlternate = 0xE4F4ED;  // alternate rows of the history
inline constexpr uint32_t kGridHeading = 0xDADADA;       // the editor grid's heading cells
inline constexpr uint32_t kNoticeBackground = 0xFFFFE1;  // the field notice
inline constexpr uint32_t kNoticeBorder = 0x767676;
inline constexpr uint32_t kProgressCentre = 0xDCE8F5; // the progress window's gradient
inline constexpr uint32_t kProgressEdge = 0xE4F4ED;

// The main window's large buttons and status bar.
inline constexpr uint32_t kButtonFace = 0xDCE8F5;
inline constexpr uint32_t kButtonBorder = 0x8FA6C8;
inline constexpr uint32_t kButtonHover = 0x00FF00; // lime
inline constexpr uint32_t kButtonHoverText = 0xFFFF00;
inline constexpr uint32_t kButtonPressed = 0xE4F4ED;
inline constexpr uint32_t kButtonFocus = 0xFFB000; // the frame of the button Tab reached
inline constexpr uint32_t kStatusBar = 0xDCE8F5;
inline constexpr uint32_t kDateText = 0xFFFFFF; // the date on the navy strip

// The message dialog's bands, light end and dark end, per kind of message.
inline constexpr uint32_t kWarningLight = 0xB7B18A, kWarningDark = 0x383623;
inline constexpr uint32_t kInformationLight = 0xE1DEFA, kInformationDark = 0x0000BB;
inline constexpr uint32_t kConfirmationLight = 0x81A2D3, kConfirmationDark = 0x365F9C;
inline constexpr uint32_t kErrorLight = 0xFFD5D5, kErrorDark = 0xFF0000;

inline constexpr uint32_t kGridLine = 0xB0B0B0;      // borders of the register's titles
inline constexpr uint32_t kBackupBandTop = 0xE4F4ED; // top of the backup window's band

} // namespace corvalis::theme
