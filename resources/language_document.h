// The reader of language files: an XML document whose root element is
// "resource" and whose "string", "menu", "dialog" (and, in the built-in
// file only, "toolbar") children are found by their numeric "id".
//
// Values that do not parse, or lie outside what the field can hold, take
// the field's default:
//   integers      signed decimal, optional blanks around; a 32-bit style
//                 may also be written unsigned (0 .. 4294967295)
//   rectangles    four integers separated by commas ("x, y, width, height"),
//                 each within -32768 .. 32767; otherwise 0, 0, 0, 0
//   control id    -32768 .. 65535 (-1 is 0xFFFF); otherwise 0xFFFF
//   menuitem id   -32768 .. 65535; otherwise 0 (a childless item then is a
//                 separator)
//   fontsize      1 .. 144 points; otherwise 8
//   resource      1 .. 65535 is used; anything else counts as 0
// A string element without "value" counts as missing (the built-in string
// is used). A dialog without a usable "style" takes the style the caller
// passes (the built-in dialog's). Menus nested deeper than kMaxMenuDepth or
// with more than kMaxMenuItems items, and dialogs with more than
// kMaxDialogControls controls, count as missing.
#ifndef QVX_RESOURCES_LANGUAGE_DOCUMENT_H
#define QVX_RESOURCES_LANGUAGE_DOCUMENT_H

#include "dialog_template.h"
#include "menu_template.h"

#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::res {

inline constexpr std::size_t kMaxLanguageFileBytes = 16u << 20;
inline constexpr std::size_t kMaxMenuItems = 4096;
inline constexpr std::size_t kMaxDialogControls = 1024;

enum class LanguageFileError {
    kNone,
    kMissing,  // no such file
    kNotAFile, // a directory or something else that is not a regular file
    kTooLarge, // more than kMaxLanguageFileBytes
    kUnreadable,
    kNotXml,
    kNoRoot, // no root element "resource"
};

class LanguageDocument {
public:
    LanguageDocument() = default; // an empty document: every lookup misses
    LanguageDocument(const LanguageDocument &) = delete;
    LanguageDocument &operator=(const LanguageDocument &) = delete;

    // Parses a language file; null with the reason in *error on failure.
    static std::unique_ptr<LanguageDocument> from_file(const std::filesystem::path &path,
                                                       LanguageFileError *error = nullptr);
    static std::unique_ptr<LanguageDocument> from_bytes(std::string_view bytes, LanguageFileError *error = nullptr);

    // The "value" of string[@id = "id"]; nothing when the element or its
    // value is missing.
    std::optional<std::string> find_string(unsigned id) const;

    // The items of menu[@id = "id"] collected depth-first with their option
    // flags; nothing when the element is missing or unusable. An element
    // without items gives an empty list.
    std::optional<std::vector<MenuItemTemplateInfo>> find_menu(unsigned id) const;

    // dialog[@id = "id"] read into a DialogTemplateInfo (DS_SETFONT added);
    // fallback_style is used when the element has no usable "style".
    std::optional<DialogTemplateInfo> find_dialog(unsigned id, std::uint32_t fallback_style) const;

    // The "style" of dialog[@id = "id"] when it has a usable one.
    std::optional<std::uint32_t> dialog_style(unsigned id) const;

    // The command numbers of toolbar[@id = "id"] ("button" children; 0 is a
    // separator).
    std::optional<std::vector<std::uint16_t>> find_tool_bar(unsigned id) const;

    // Every "id" of the root's children named kind ("string", "menu",
    // "dialog"), in document order; ids that do not parse are left out.
    std::vector<unsigned> ids(std::string_view kind) const;

private:
    pugi::xml_node find(const char *kind, unsigned id) const;

    pugi::xml_document doc_;
    pugi::xml_node root_;
};

} // namespace qvx::res

#endif
