/*
 * Menu templates: the item records read from a language file, the template
 * block built from them, and the menu object a template is loaded into. The
 * definitions of menu_template.h.
 */
#include "menu_template.h"

#include "template_bytes.h"
#include "text_convert.h"
#include "window_styles.h"

namespace qvx::res {

namespace {

constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kTrailerBytes = 6; // the closing word 0x80 and padding

std::size_t item_bytes(const MenuItemTemplateInfo &item)
{
    std::size_t n = 2 + detail::text_bytes(utf8_to_utf16(item.caption));
    if (!(item.flags & style::kMfPopup))
        n += 2;
    return n;
}

} // namespace

bool MenuItem::is_popup() const { return flags & style::kMfPopup; }

bool MenuItem::is_separator() const
{
    if (is_popup())
        return false;
    return (flags & style::kMfSeparator) || (id == 0 && caption.empty());
}

std::size_t menu_template_size(const std::vector<MenuItemTemplateInfo> &items)
{
    std::size_t size = kHeaderBytes + kTrailerBytes;
    for (const MenuItemTemplateInfo &item : items)
        size += item_bytes(item);
    return size;
}

std::vector<std::byte> build_menu_template(const std::vector<MenuItemTemplateInfo> &items)
{
    detail::BlockWriter out(menu_template_size(items));
    out.word(0); // version
    out.word(0); // offset
    for (const MenuItemTemplateInfo &item : items) {
        out.word(item.flags);
        if (!(item.flags & style::kMfPopup))
            out.word(item.id);
        out.text(utf8_to_utf16(item.caption));
    }
    out.word(style::kMfEnd);
    return out.finish();
}

std::optional<std::vector<MenuItem>> parse_menu_template(std::span<const std::byte> block)
{
    detail::BlockReader in(block);
    const std::uint16_t version = in.word();
    const std::uint16_t offset = in.word();
    if (!in.ok() || version != 0)
        return std::nullopt;
    in.skip(offset);

    // Levels being filled, outermost first; an item with MF_END closes its
    // level, and a popup opens a new one that must hold at least one item.
    std::vector<MenuItem> top;
    std::vector<std::vector<MenuItem> *> levels{&top};
    while (!levels.empty()) {
        MenuItem item;
        item.flags = in.word();
        if (!(item.flags & style::kMfPopup))
            item.id = in.word();
        item.caption = utf16_to_utf8(in.text());
        if (!in.ok())
            return std::nullopt;
        const bool ends_level = item.flags & style::kMfEnd;
        std::vector<MenuItem> &level = *levels.back();
        level.push_back(std::move(item));
        if (level.back().is_popup()) {
            if (static_cast<int>(levels.size()) >= kMaxMenuDepth)
                return std::nullopt;
            // The popup's own MF_END is honoured once its items are read.
            if (ends_level)
                levels.back() = nullptr;
            levels.push_back(&level.back().children);
            continue;
        }
        if (ends_level) {
            levels.pop_back();
            // Close every enclosing level whose last popup also ended it.
            while (!levels.empty() && levels.back() == nullptr)
                levels.pop_back();
        }
    }
    if (top.empty())
        return std::nullopt;
    return top;
}

} // namespace qvx::res

bool CMenu::load_menu_indirect(std::span<const std::byte> block)
{
    auto items = qvx::res::parse_menu_template(block);
    if (!items)
        return false;
    items_ = std::move(*items);
    block_.assign(block.begin(), block.end());
    return true;
}

void CMenu::destroy_menu()
{
    items_.clear();
    block_.clear();
}

const qvx::res::MenuItem *CMenu::sub_menu(std::size_t index) const
{
    if (index >= items_.size() || !items_[index].is_popup())
        return nullptr;
    return &items_[index];
}
