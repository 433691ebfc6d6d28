/*
 * The reader of language files: strings, menus, dialogs and tool bars found
 * by their number in the XML document. The definitions of
 * language_document.h.
 */
#include "language_document.h"

#include "text.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

namespace qvx::res {

using qvx::platform::trim;

namespace {

// Signed decimal within [lo, hi], the whole text (blanks around allowed).
std::optional<std::int64_t> parse_integer(std::string_view text, std::int64_t lo, std::int64_t hi)
{
    // Blanks go first, then one leading "+", which from_chars would refuse; a second one, as in
    // "++5", is refused here. " +12 " parses as 12.
    text = trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    std::int64_t value = 0;
    // The parse must reach the end, so "12px" fails at "p"; overflow of int64 sets ec, and values
    // outside lo..hi are refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> integer_attribute(pugi::xml_node node, const char *name, std::int64_t lo, std::int64_t hi)
{
    const pugi::xml_attribute attr = node.attribute(name);
    if (!attr)
        return std::nullopt;
    return parse_integer(attr.value(), lo, hi);
}

// A 32-bit style: signed decimal as the files write it, or unsigned.
std::optional<std::uint32_t> style_attribute(pugi::xml_node node, const char *name)
{
    // The range spans the int32 minimum to the uint32 maximum, and the cast wraps negatives modulo
    // 2^32, so "-2134376320" and "2160590976" both give 0x80C80080.
    const auto v = integer_attribute(node, name, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::uint32_t>::max());
    if (!v)
        return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

struct Rect {
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
};

// "x, y, width, height"; anything else gives 0, 0, 0, 0.
Rect rect_attribute(pugi::xml_node node, const char *name)
{
    // A missing attribute reads as empty text, which has no comma and so gives 0, 0, 0, 0.
    std::string_view text = node.attribute(name).value();
    std::int16_t parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        // The first three parts end at a comma and the fourth takes the rest, so "1,2,3,4,5" fails
        // on "4,5"; "10, 20, 30, 40" works because parse_integer trims blanks.
        const std::size_t comma = i < 3 ? text.find(',') : text.size();
        if (comma == std::string_view::npos)
            return {};
        const auto v = parse_integer(text.substr(0, comma), std::numeric_limits<std::int16_t>::min(),
                                     std::numeric_limits<std::int16_t>::max());
        if (!v)
            return {};
        parts[i] = static_cast<std::int16_t>(*v);
        text.remove_prefix(i < 3 ? comma + 1 : comma);
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

std::uint16_t word_attribute(pugi::xml_node node, const char *name, std::uint16_t fallback)
{
    // Negative values wrap, so "-1" gives 0xFFFF; anything unparsable or out of range gives
    // fallback.
    const auto v = integer_attribute(node, name, std::numeric_limits<std::int16_t>::min(),
                                     std::numeric_limits<std::uint16_t>::max());
    return v ? static_cast<std::uint16_t>(*v) : fallback;
}

// Depth-first collection of "menuitem" children with their option flags.
// False when the menu nests too deep or holds too many items.
bool collect_menu_items(pugi::xml_node parent, int depth, std::vector<MenuItemTemplateInfo> &items)
{
    // find_menu starts at depth 1 and each popup adds one, so a seventeenth level fails the whole
    // menu.
    if (depth > kMaxMenuDepth)
        return false;
    // A first pass finds the last child, which must carry MF_END to close its level.
    pugi::xml_node last;
    for (pugi::xml_node child : parent.children("menuitem"))
        last = child;
    for (pugi::xml_node child : parent.children("menuitem")) {
        // items is shared by every level of the recursion, so the limit is on the whole menu, not
        // one level.
        if (items.size() >= kMaxMenuItems)
            return false;
        MenuItemTemplateInfo item;
        item.id = word_attribute(child, "id", 0);
        item.caption = child.attribute("caption").value();
        // Any item with a "menuitem" child is a popup; its id is still read, but
        // build_menu_template writes no command number for popups.
        const bool popup = static_cast<bool>(child.child("menuitem"));
        if (popup)
            item.flags |= style::kMfPopup;
        else if (item.id == 0)
            item.flags |= style::kMfSeparator;
        if (child == last)
            item.flags |= style::kMfEnd;
        items.push_back(std::move(item));
        // The popup is stored before its children so they follow it directly, depth-first; a
        // failure deeper down fails every level up to find_menu.
        if (popup && !collect_menu_items(child, depth + 1, items))
            return false;
    }
    return true;
}

} // namespace

std::unique_ptr<LanguageDocument> LanguageDocument::from_file(const std::filesystem::path &path,
                                                              LanguageFileError *error)
{
    auto fail = [error](LanguageFileError e) {
        if (error)
            *error = e;
        return nullptr;
    };
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return fail(LanguageFileError::kMissing);
    if (!std::filesystem::is_regular_file(status))
        return fail(LanguageFileError::kNotAFile);
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return fail(LanguageFileError::kUnreadable);
    if (size > kMaxLanguageFileBytes)
        return fail(LanguageFileError::kTooLarge);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(LanguageFileError::kUnreadable);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Fewer bytes than file_size reported, as from a file that shrank meanwhile, count as
    // unreadable.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size()))
        return fail(LanguageFileError::kUnreadable);
    return from_bytes(bytes, error);
}

std::unique_ptr<LanguageDocument> LanguageDocument::from_bytes(std::string_view bytes, LanguageFileError *error)
{
    auto fail = [error](LanguageFileError e) {
        if (error)
            *error = e;
        return nullptr;
    };
    if (bytes.size() > kMaxLanguageFileBytes)
        return fail(LanguageFileError::kTooLarge);
    auto doc = std::make_unique<LanguageDocument>();
    const pugi::xml_parse_result parsed = doc->doc_.load_buffer(bytes.data(), bytes.size());
    if (!parsed)
        return fail(LanguageFileError::kNotXml);
    doc->root_ = doc->doc_.child("resource");
    if (!doc->root_)
        return fail(LanguageFileError::kNoRoot);
    if (error)
        *error = LanguageFileError::kNone;
    return doc;
}

pugi::xml_node LanguageDocument::find(const char *kind, unsigned id) const
{
    if (!root_)
        return {};
    char query[64];
    // For kind "dialog" and id 101 the query is dialog[@id = "101"]; the attribute is compared as
    // text, so id="0101" is not found.
    std::snprintf(query, sizeof query, "%s[@id = \"%u\"]", kind, id);
    try {
        // The first match in document order wins when ids repeat; an XPath exception counts as a
        // miss.
        return root_.select_node(query).node();
    } catch (const std::exception &) {
        return {};
    }
}

std::optional<std::string> LanguageDocument::find_string(unsigned id) const
{
    const pugi::xml_node node = find("string", id);
    // A null node has no attributes, so a missing element and a missing value both end here;
    // value="" still counts as found.
    const pugi::xml_attribute value = node.attribute("value");
    if (!value)
        return std::nullopt;
    return std::string(value.value());
}

std::optional<std::vector<MenuItemTemplateInfo>> LanguageDocument::find_menu(unsigned id) const
{
    const pugi::xml_node node = find("menu", id);
    if (!node)
        return std::nullopt;
    std::vector<MenuItemTemplateInfo> items;
    if (!collect_menu_items(node, 1, items))
        return std::nullopt;
    return items;
}

std::optional<std::uint32_t> LanguageDocument::dialog_style(unsigned id) const
{
    const pugi::xml_node node = find("dialog", id);
    if (!node)
        return std::nullopt;
    // The style as written, without the DS_SETFONT that find_dialog adds.
    return style_attribute(node, "style");
}

std::optional<DialogTemplateInfo> LanguageDocument::find_dialog(unsigned id, std::uint32_t fallback_style) const
{
    const pugi::xml_node node = find("dialog", id);
    if (!node)
        return std::nullopt;
    DialogTemplateInfo info;
    // DS_SETFONT is always added, so every block built from this info carries the font size and
    // face.
    info.style = style_attribute(node, "style").value_or(fallback_style) | style::kDsSetFont;
    info.exStyle = style_attribute(node, "styleex").value_or(0);
    const Rect r = rect_attribute(node, "position");
    info.x = r.x, info.y = r.y, info.cx = r.cx, info.cy = r.cy;
    if (const pugi::xml_attribute face = node.attribute("fontface"))
        info.fontFace = face.value();
    info.fontSize = static_cast<std::uint16_t>(integer_attribute(node, "fontsize", 1, 144).value_or(kDefaultFontSize));
    info.caption = node.attribute("caption").value();
    for (pugi::xml_node child : node.children("control")) {
        // The check runs before each push: kMaxDialogControls controls pass, one more fails the
        // whole dialog. This also keeps count within 16 bits.
        if (info.items.size() >= kMaxDialogControls)
            return std::nullopt;
        DlgItemTemplateInfo item;
        item.style = style_attribute(child, "style").value_or(style::kDefaultControl);
        item.exStyle = style_attribute(child, "styleex").value_or(0);
        const Rect cr = rect_attribute(child, "position");
        item.x = cr.x, item.y = cr.y, item.cx = cr.cx, item.cy = cr.cy;
        item.caption = child.attribute("caption").value();
        if (const pugi::xml_attribute cls = child.attribute("class"))
            item.className = cls.value();
        // Both a missing id and "-1" give 0xFFFF.
        item.id = word_attribute(child, "id", 0xFFFF);
        item.resource = static_cast<std::int32_t>(integer_attribute(child, "resource", 1, 0xFFFF).value_or(0));
        // A control whose title is a resource number gets a single blank caption, replacing any
        // written one.
        if (item.resource > 0)
            item.caption = " ";
        info.items.push_back(std::move(item));
    }
    info.count = static_cast<std::uint16_t>(info.items.size());
    return info;
}

std::optional<std::vector<std::uint16_t>> LanguageDocument::find_tool_bar(unsigned id) const
{
    const pugi::xml_node node = find("toolbar", id);
    if (!node)
        return std::nullopt;
    std::vector<std::uint16_t> buttons;
    for (pugi::xml_node child : node.children("button"))
        buttons.push_back(word_attribute(child, "id", 0));
    return buttons;
}

std::vector<unsigned> LanguageDocument::ids(std::string_view kind) const
{
    std::vector<unsigned> result;
    // Only direct children of the root are looked at; the null root of a default-constructed
    // document has none. "-1" fails since the range starts at 0.
    for (pugi::xml_node child : root_.children()) {
        if (kind != child.name())
            continue;
        if (const auto v = integer_attribute(child, "id", 0, std::numeric_limits<std::uint32_t>::max()))
            result.push_back(static_cast<unsigned>(*v));
    }
    return result;
}

} // namespace qvx::res
