// Style bits of windows, controls and menu items as the templates carry
// them. The numbers are part of the template format that language files
// write (in signed decimal), so they never change.
#ifndef QVX_RESOURCES_WINDOW_STYLES_H
#define QVX_RESOURCES_WINDOW_STYLES_H

#include <cstdint>

namespace qvx::res::style {

// Window styles (all windows).
inline constexpr std::uint32_t kPopup = 0x80000000;
inline constexpr std::uint32_t kChild = 0x40000000;
inline constexpr std::uint32_t kVisible = 0x10000000;
inline constexpr std::uint32_t kDisabled = 0x08000000;
inline constexpr std::uint32_t kClipSiblings = 0x04000000;
inline constexpr std::uint32_t kClipChildren = 0x02000000;
// kCaption is two bits, kBorder (0x00800000) plus 0x00400000, so a nonzero style & kCaption also
// holds for a bare border; a caption test must require both bits.
inline constexpr std::uint32_t kCaption = 0x00C00000;
inline constexpr std::uint32_t kBorder = 0x00800000;
inline constexpr std::uint32_t kVScroll = 0x00200000;
inline constexpr std::uint32_t kHScroll = 0x00100000;
inline constexpr std::uint32_t kSysMenu = 0x00080000;
inline constexpr std::uint32_t kGroup = 0x00020000;
inline constexpr std::uint32_t kTabStop = 0x00010000;

// Extended styles.
inline constexpr std::uint32_t kExTopmost = 0x00000008;
// These values are read against the extended-style word, not the style word, so their overlap with
// control bits (kExTopmost and kLbsMultipleSel are both 0x8) causes no clash.
inline constexpr std::uint32_t kExToolWindow = 0x00000080;
inline constexpr std::uint32_t kExClientEdge = 0x00000200;

// Dialog styles.
inline constexpr std::uint32_t kDsModalFrame = 0x80;
// A dialog template with kDsSetFont set carries a font size and face name after its title.
inline constexpr std::uint32_t kDsSetFont = 0x40;
inline constexpr std::uint32_t kDsControl = 0x400;

// The style a control gets when its template entry names none.
inline constexpr std::uint32_t kDefaultControl = kChild | kVisible | kGroup; // 0x50020000

// "BUTTON": the low four bits choose the kind.
inline constexpr std::uint32_t kBsTypeMask = 0x0F;
// The kinds below are compared after masking with kBsTypeMask, not tested as single bits.
// kBsAutoRadioButton (0x9) contains bit 0x1, so a test of style & kBsDefPushButton would also hit
// it. kBsPushButton is 0, so kDefaultControl counts as a push button.
inline constexpr std::uint32_t kBsPushButton = 0x0;
inline constexpr std::uint32_t kBsDefPushButton = 0x1;
inline constexpr std::uint32_t kBsCheckBox = 0x2;
inline constexpr std::uint32_t kBsAutoCheckBox = 0x3;
inline constexpr std::uint32_t kBsRadioButton = 0x4;
inline constexpr std::uint32_t kBs3State = 0x5;
inline constexpr std::uint32_t kBsAuto3State = 0x6;
inline constexpr std::uint32_t kBsGroupBox = 0x7;
inline constexpr std::uint32_t kBsAutoRadioButton = 0x9;
inline constexpr std::uint32_t kBsOwnerDraw = 0xB;
// kBsIcon, kBsBitmap and kBsFlat lie above kBsTypeMask and combine with any kind.
inline constexpr std::uint32_t kBsIcon = 0x40;
inline constexpr std::uint32_t kBsBitmap = 0x80;
inline constexpr std::uint32_t kBsFlat = 0x8000;

// "EDIT".
inline constexpr std::uint32_t kEsCenter = 0x1;
inline constexpr std::uint32_t kEsRight = 0x2;
inline constexpr std::uint32_t kEsMultiLine = 0x4;
inline constexpr std::uint32_t kEsPassword = 0x20;
inline constexpr std::uint32_t kEsAutoHScroll = 0x80;
inline constexpr std::uint32_t kEsReadOnly = 0x800;
inline constexpr std::uint32_t kEsNumber = 0x2000;

// "STATIC": the low five bits choose the kind.
inline constexpr std::uint32_t kSsTypeMask = 0x1F;
// These are compared after masking with kSsTypeMask, which has five bits so the etched kinds
// (0x10..0x12) fit. An unmasked test for kSsCenter (0x1) would also match kSsEtchedVert (0x11) and
// kSsBlackFrame (0x7).
inline constexpr std::uint32_t kSsLeft = 0x0;
inline constexpr std::uint32_t kSsCenter = 0x1;
inline constexpr std::uint32_t kSsRight = 0x2;
inline constexpr std::uint32_t kSsIcon = 0x3;
inline constexpr std::uint32_t kSsBlackRect = 0x4;
inline constexpr std::uint32_t kSsBlackFrame = 0x7;
inline constexpr std::uint32_t kSsBitmap = 0xE;
inline constexpr std::uint32_t kSsEtchedHorz = 0x10;
inline constexpr std::uint32_t kSsEtchedVert = 0x11;
inline constexpr std::uint32_t kSsEtchedFrame = 0x12;
// kSsNoPrefix and kSsNotify lie above kSsTypeMask and combine with any kind.
inline constexpr std::uint32_t kSsNoPrefix = 0x80;
inline constexpr std::uint32_t kSsNotify = 0x100;

// "LISTBOX".
inline constexpr std::uint32_t kLbsNotify = 0x1;
inline constexpr std::uint32_t kLbsSort = 0x2;
inline constexpr std::uint32_t kLbsMultipleSel = 0x8;
inline constexpr std::uint32_t kLbsOwnerDrawFixed = 0x10;
// kLbsOwnerDrawFixed and kLbsOwnerDrawVariable are separate bits, unlike the masked kinds of
// buttons and statics.
inline constexpr std::uint32_t kLbsOwnerDrawVariable = 0x20;
inline constexpr std::uint32_t kLbsHasStrings = 0x40;
inline constexpr std::uint32_t kLbsNoIntegralHeight = 0x100;
inline constexpr std::uint32_t kLbsMultiColumn = 0x200;
inline constexpr std::uint32_t kLbsExtendedSel = 0x800;

// "COMBOBOX": the low two bits choose the kind.
inline constexpr std::uint32_t kCbsTypeMask = 0x3;
// These are compared after masking with kCbsTypeMask. kCbsDropDownList (0x3) holds the bits of
// both other kinds, and the value 0 names none of the three.
inline constexpr std::uint32_t kCbsSimple = 0x1;
inline constexpr std::uint32_t kCbsDropDown = 0x2;
inline constexpr std::uint32_t kCbsDropDownList = 0x3;
inline constexpr std::uint32_t kCbsAutoHScroll = 0x40;
inline constexpr std::uint32_t kCbsSort = 0x100;

// "SysTreeView32".
inline constexpr std::uint32_t kTvsHasButtons = 0x1;
inline constexpr std::uint32_t kTvsHasLines = 0x2;
inline constexpr std::uint32_t kTvsLinesAtRoot = 0x4;
inline constexpr std::uint32_t kTvsEditLabels = 0x8;
inline constexpr std::uint32_t kTvsShowSelAlways = 0x20;

// "SysListView32": the low two bits choose the view.
inline constexpr std::uint32_t kLvsTypeMask = 0x3;
// kLvsIcon is 0, so a list view with neither of its low two bits set shows icons. kLvsList (0x3)
// contains the bits of kLvsReport and kLvsSmallIcon, so only a masked comparison tells them apart.
inline constexpr std::uint32_t kLvsIcon = 0x0;
inline constexpr std::uint32_t kLvsReport = 0x1;
inline constexpr std::uint32_t kLvsSmallIcon = 0x2;
inline constexpr std::uint32_t kLvsList = 0x3;
inline constexpr std::uint32_t kLvsSingleSel = 0x4;
inline constexpr std::uint32_t kLvsShowSelAlways = 0x8;
inline constexpr std::uint32_t kLvsEditLabels = 0x200;
inline constexpr std::uint32_t kLvsNoColumnHeader = 0x4000;

// "SCROLLBAR".
inline constexpr std::uint32_t kSbsVert = 0x1;

// Menu item option words.
inline constexpr std::uint16_t kMfGrayed = 0x1;
// Menu options are 16-bit words in the template, hence std::uint16_t, unlike the 32-bit window
// styles.
inline constexpr std::uint16_t kMfDisabled = 0x2;
inline constexpr std::uint16_t kMfChecked = 0x8;
// In a menu template, an item with kMfPopup is followed by its sub-items, and kMfEnd marks the
// last item of a level.
inline constexpr std::uint16_t kMfPopup = 0x10;
inline constexpr std::uint16_t kMfEnd = 0x80;
inline constexpr std::uint16_t kMfSeparator = 0x800;

} // namespace qvx::res::style

#endif
