/*
 * Dialog templates: the records read from a language file, the template
 * block built from them, and its bounds-checked reader. The definitions of
 * dialog_template.h.
 */
#include "dialog_template.h"

#include "template_bytes.h"
#include "text_convert.h"

#include <limits>

namespace qvx::res {

namespace {

// Style and exStyle dwords, the count word and four coordinate words: 4 + 4 + 2 + 8 = 18. The item
// header is two dwords, four coordinates and the id: also 18.
constexpr std::size_t kHeaderBytes = 18;     // DLGTEMPLATE
constexpr std::size_t kItemHeaderBytes = 18; // DLGITEMTEMPLATE
constexpr std::uint16_t kOrdinalMark = 0xFFFF;

bool has_resource_title(const DlgItemTemplateInfo &item) { return item.resource > 0; }

// A control with a resource title is sized as if its caption were " ": the
// one character and its terminator take the same four bytes as 0xFFFF and
// the number.
std::u16string item_title(const DlgItemTemplateInfo &item)
{
    return has_resource_title(item) ? std::u16string(u" ") : utf8_to_utf16(item.caption);
}

const char *predefined_class(std::uint16_t ordinal)
{
    switch (ordinal) {
    case 0x80:
        return "BUTTON";
    case 0x81:
        return "EDIT";
    case 0x82:
        return "STATIC";
    case 0x83:
        return "LISTBOX";
    case 0x84:
        return "SCROLLBAR";
    case 0x85:
        return "COMBOBOX";
    default:
        return nullptr;
    }
}

// A name-or-number field: 0 = none, 0xFFFF + number, or a text.
struct NameOrNumber {
    std::u16string name;
    int number = -1;
};

NameOrNumber read_name_or_number(detail::BlockReader &in)
{
    NameOrNumber field;
    const std::uint16_t first = in.word();
    if (first == 0)
        return field;
    if (first == kOrdinalMark) {
        field.number = in.word();
        return field;
    }
    // A name's first character was already consumed by the check above, so it is put back in front
    // of the rest.
    field.name.push_back(static_cast<char16_t>(first));
    field.name += in.text();
    return field;
}

} // namespace

std::size_t dialog_template_size(const DialogTemplateInfo &info)
{
    // The 4 bytes are the zero menu and class words, and the 2 bytes the font-size word. Every
    // term mirrors a write in build_dialog_template, which asserts that the two agree, so any
    // change to one must be made in the other.
    std::size_t size = kHeaderBytes + 4 + detail::text_bytes(utf8_to_utf16(info.caption));
    size += 2 + detail::text_bytes(utf8_to_utf16(info.fontFace));
    size = detail::round4(size);
    for (const DlgItemTemplateInfo &item : info.items) {
        size += kItemHeaderBytes + detail::text_bytes(utf8_to_utf16(item.className));
        // The extra 2 bytes are the creation-data count word written as 0.
        size += detail::text_bytes(item_title(item)) + 2;
        size = detail::round4(size);
    }
    return size;
}

std::vector<std::byte> build_dialog_template(const DialogTemplateInfo &info)
{
    const std::size_t size = dialog_template_size(info);
    detail::BlockWriter out(size);
    out.dword(info.style);
    out.dword(info.exStyle);
    out.word(info.count);
    // Coordinates are truncated to 16 bits; the parser casts them back to int16, so negative
    // values survive the round trip.
    out.word(static_cast<std::uint16_t>(info.x));
    out.word(static_cast<std::uint16_t>(info.y));
    out.word(static_cast<std::uint16_t>(info.cx));
    out.word(static_cast<std::uint16_t>(info.cy));
    out.word(0); // no menu
    out.word(0); // the standard dialog class
    out.text(utf8_to_utf16(info.caption));
    out.word(info.fontSize);
    out.text(utf8_to_utf16(info.fontFace));
    out.align4();
    for (const DlgItemTemplateInfo &item : info.items) {
        out.dword(item.style);
        out.dword(item.exStyle);
        out.word(static_cast<std::uint16_t>(item.x));
        out.word(static_cast<std::uint16_t>(item.y));
        out.word(static_cast<std::uint16_t>(item.cx));
        out.word(static_cast<std::uint16_t>(item.cy));
        out.word(item.id);
        out.text(utf8_to_utf16(item.className));
        if (has_resource_title(item)) {
            out.word(kOrdinalMark);
            out.word(static_cast<std::uint16_t>(item.resource));
        } else {
            out.text(utf8_to_utf16(item.caption));
        }
        out.word(0); // no creation data
        out.align4();
    }
    // The writer was sized by dialog_template_size, so a layout mismatch between the two shows up
    // here.
    assert(out.position() == size);
    return out.finish();
}

std::optional<DialogTemplate> parse_dialog_template(std::span<const std::byte> block)
{
    detail::BlockReader in(block);
    DialogTemplate dlg;
    dlg.style = in.dword();
    dlg.exStyle = in.dword();
    // A first dword whose low word is 1 and high word 0xFFFF marks the extended layout, whose
    // fields differ from those read below.
    if ((dlg.style & 0xFFFF) == 1 && (dlg.style >> 16) == 0xFFFF)
        return std::nullopt; // the extended form, which this system never builds
    const std::uint16_t count = in.word();
    dlg.x = static_cast<std::int16_t>(in.word());
    dlg.y = static_cast<std::int16_t>(in.word());
    dlg.cx = static_cast<std::int16_t>(in.word());
    dlg.cy = static_cast<std::int16_t>(in.word());
    read_name_or_number(in); // menu
    read_name_or_number(in); // window class
    dlg.caption = utf16_to_utf8(in.text());
    if (dlg.style & style::kDsSetFont) {
        dlg.hasFont = true;
        dlg.fontSize = in.word();
        dlg.fontFace = utf16_to_utf8(in.text());
    }
    // Reads past the end leave the reader not ok; checking after the header and after each control
    // turns a truncated block into nothing.
    if (!in.ok())
        return std::nullopt;
    dlg.controls.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        // Each control starts on a 4-byte boundary, counted from the block's start.
        in.align4();
        DialogControl ctl;
        ctl.style = in.dword();
        ctl.exStyle = in.dword();
        ctl.x = static_cast<std::int16_t>(in.word());
        ctl.y = static_cast<std::int16_t>(in.word());
        ctl.cx = static_cast<std::int16_t>(in.word());
        ctl.cy = static_cast<std::int16_t>(in.word());
        ctl.id = in.word();
        const NameOrNumber cls = read_name_or_number(in);
        if (cls.number >= 0) {
            const char *name = predefined_class(static_cast<std::uint16_t>(cls.number));
            // Example: ordinal 0x80 gives "BUTTON", and 0x90 gives "#144".
            ctl.className = name ? name : "#" + std::to_string(cls.number);
        } else {
            ctl.className = utf16_to_utf8(cls.name);
        }
        const NameOrNumber title = read_name_or_number(in);
        // A numbered title leaves title empty; a text title leaves resource at -1.
        ctl.resource = title.number;
        ctl.title = utf16_to_utf8(title.name);
        const std::uint16_t extra = in.word();
        // Example: a count of 6 skips 4 bytes of data; 0 or 2 means none.
        if (extra > 2)
            in.skip(extra - 2u); // the count includes its own word
        if (!in.ok())
            return std::nullopt;
        dlg.controls.push_back(std::move(ctl));
    }
    return dlg;
}

std::size_t dialog_template_length(const DLGTEMPLATE *tpl)
{
    if (!tpl)
        return 0;
    // The walk is bounded by the numbers inside a block this system built;
    // it reads the same fields parse_dialog_template does.
    const auto *bytes = reinterpret_cast<const std::byte *>(tpl);
    // The span is made large enough that its bound is never reached, so the length is correct only
    // for a well-formed block.
    detail::BlockReader in(std::span<const std::byte>(bytes, std::numeric_limits<std::size_t>::max() / 2));
    const std::uint32_t style = in.dword();
    in.dword();
    const std::uint16_t count = in.word();
    // Skips x, y, cx and cy.
    in.skip(8);
    read_name_or_number(in);
    read_name_or_number(in);
    in.text();
    if (style & style::kDsSetFont) {
        in.word();
        in.text();
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        in.align4();
        in.skip(kItemHeaderBytes);
        read_name_or_number(in);
        read_name_or_number(in);
        const std::uint16_t extra = in.word();
        if (extra > 2)
            in.skip(extra - 2u);
    }
    // The closing alignment pads the last control to 4 bytes, as dialog_template_size does after
    // each item, so the length of a built block equals its size.
    in.align4();
    return in.position();
}

} // namespace qvx::res
