// Menu templates: the flat item records collected from a language file, the
// standard menu template block built from them, and the menu object that a
// template is loaded into.
//
// Block layout (little-endian words, texts UTF-16 with a 0 terminator):
//   header: version 0, offset 0 |
//   per item: option word | command number (not for popups) | caption |
//   one more word 0x80 after the last item, then zero padding.
// A popup's items follow it directly; the last item of every level carries
// MF_END (0x80).
#ifndef QVX_RESOURCES_MENU_TEMPLATE_H
#define QVX_RESOURCES_MENU_TEMPLATE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvx::res {

// Deepest popup nesting a menu may have (the top level counts as 1).
inline constexpr int kMaxMenuDepth = 16;

// One item as collected from a "menuitem" element (caption UTF-8).
struct MenuItemTemplateInfo {
    std::uint16_t flags = 0;
    std::uint16_t id = 0;
    std::string caption;
};

// Size of the block build_menu_template makes: header and items plus 6.
std::size_t menu_template_size(const std::vector<MenuItemTemplateInfo> &items);

// Builds the standard menu template block for items collected depth-first.
std::vector<std::byte> build_menu_template(const std::vector<MenuItemTemplateInfo> &items);

// One item of a loaded menu.
struct MenuItem {
    std::uint16_t flags = 0; // option word as the template gave it
    std::uint16_t id = 0;    // 0 for popups
    std::string caption;     // UTF-8, with "&" mnemonics and "\t" accelerator text
    std::vector<MenuItem> children;

    bool is_popup() const;
    bool is_separator() const;
};

// Reads a standard menu template. Returns nothing when the block is cut
// short, has another version, a popup without items, or nests deeper than
// kMaxMenuDepth. Bytes after the end of the top level are ignored.
std::optional<std::vector<MenuItem>> parse_menu_template(std::span<const std::byte> block);

} // namespace qvx::res

// A menu loaded from a template: the item tree, and the template it came
// from. Empty until a template was attached.
class CMenu {
public:
    // Creates the menu from a template block; false (and the menu stays as
    // it was) when the block is not a usable menu template.
    bool load_menu_indirect(std::span<const std::byte> block);
    void destroy_menu();
    bool is_empty() const { return items_.empty(); }

    const std::vector<qvx::res::MenuItem> &items() const { return items_; }
    const std::vector<std::byte> &template_block() const { return block_; }
    // The popup at position index of the top level, or null.
    const qvx::res::MenuItem *sub_menu(std::size_t index) const;

private:
    std::vector<qvx::res::MenuItem> items_;
    std::vector<std::byte> block_;
};

#endif
