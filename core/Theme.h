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

inline constexpr uint32_t kGridLine = 0xB0B0B0;      // borders of the register's titles
inline constexpr uint32_t kBackupBandTop = 0xE4F4ED; // top of the backup window's band

} // namespace corvalis::theme
