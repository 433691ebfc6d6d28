// Dialog templates: the records a dialog is described by while it is read
// from a language file, the standard template block built from them, and a
// bounds-checked reader of such blocks for the code that creates widgets.
//
// Block layout (all numbers little-endian, texts UTF-16 with a 0 terminator):
//   DLGTEMPLATE (18 bytes) | menu word 0 | class word 0 | title |
//   font size word | face name | pad to 4 |
//   per control: DLGITEMTEMPLATE (18 bytes) | class name | title, or
//   0xFFFF + resource number | creation-data word 0 | pad to 4.
// The font block is always present: every built template has DS_SETFONT.
#ifndef QVX_RESOURCES_DIALOG_TEMPLATE_H
#define QVX_RESOURCES_DIALOG_TEMPLATE_H

#include "window_styles.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvx::res {

#pragma pack(push, 2)
// Head of a dialog template block.
struct DLGTEMPLATE {
    std::uint32_t style;
    std::uint32_t dwExtendedStyle;
    std::uint16_t cdit; // number of controls
    std::int16_t x;
    std::int16_t y;
    std::int16_t cx;
    std::int16_t cy;
};
// Head of one control inside a dialog template block.
struct DLGITEMTEMPLATE {
    std::uint32_t style;
    std::uint32_t dwExtendedStyle;
    std::int16_t x;
    std::int16_t y;
    std::int16_t cx;
    std::int16_t cy;
    std::uint16_t id;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);

inline constexpr const char *kDefaultFontFace = "MS Sans Serif";
inline constexpr std::uint16_t kDefaultFontSize = 8;
// The style of a dialog whose element names none and that has no built-in
// counterpart: a modal dialog with caption and system menu.
inline constexpr std::uint32_t kDefaultDialogStyle = style::kPopup | style::kCaption | style::kSysMenu |
    style::kDsModalFrame; // 0x80C80080

// One control as read from a "control" element (texts UTF-8).
struct DlgItemTemplateInfo {
    std::uint32_t style = style::kDefaultControl;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint16_t id = 0xFFFF;
    std::string caption;
    std::string className = "STATIC";
    std::int32_t resource = 0; // > 0: the title is this resource number
};

// One dialog as read from a "dialog" element (texts UTF-8).
struct DialogTemplateInfo {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::uint16_t count = 0; // number of controls
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    std::string fontFace = kDefaultFontFace;
    std::uint16_t fontSize = kDefaultFontSize;
    std::vector<DlgItemTemplateInfo> items;
};

// Size in bytes of the block build_dialog_template makes for info.
std::size_t dialog_template_size(const DialogTemplateInfo &info);

// Builds the standard dialog template block for info (style taken as it
// stands: the caller adds DS_SETFONT). The block holds exactly
// dialog_template_size(info) bytes, zero-filled where nothing is written.
std::vector<std::byte> build_dialog_template(const DialogTemplateInfo &info);

// A dialog template read back from a block.
struct DialogControl {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint16_t id = 0;
    std::string className; // predefined classes given by number come back by name
    std::string title;
    int resource = -1; // title given as 0xFFFF + number: that number; else -1
};

struct DialogTemplate {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    bool hasFont = false;
    std::uint16_t fontSize = 0;
    std::string fontFace;
    std::vector<DialogControl> controls;
};

// Reads a standard dialog template block. Returns nothing when the block is
// cut short, is the extended form, or holds more than 65535 controls.
std::optional<DialogTemplate> parse_dialog_template(std::span<const std::byte> block);

// Length of a well-formed template block, found by walking it. Only for
// blocks this system built itself (a manager's LoadDialogTemplate results).
std::size_t dialog_template_length(const DLGTEMPLATE *tpl);

} // namespace qvx::res

#endif
