// Menu and dialog templates byte for byte, and reading them back.
#include "language_fixture.h"

#include "dialog_template.h"
#include "menu_template.h"
#include "resource_manager_xml.h"

#include <cstdio>

using namespace qvx::res;

namespace {

std::string hex(std::span<const std::byte> bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char cell[4];
        std::snprintf(cell, sizeof cell, "%02x", std::to_integer<unsigned>(bytes[i]));
        out += cell;
        out += (i % 16 == 15) ? '\n' : ' ';
    }
    return out;
}

std::string hex(std::initializer_list<unsigned> values)
{
    std::vector<std::byte> bytes;
    for (unsigned v : values)
        bytes.push_back(static_cast<std::byte>(v));
    return hex(bytes);
}

} // namespace

TEST_F(LanguageFileTest, MenuTemplateBytes)
{
    CKRTResourceManagerXML mgr(language(R"(
      <menu id="800">
        <menuitem caption="&amp;F">
          <menuitem id="257" caption="N&#9;^N"/>
          <menuitem/>
        </menuitem>
        <menuitem id="2" caption="Q"/>
      </menu>)"));
    CMenu menu;
    ASSERT_TRUE(mgr.LoadMenu(menu, 800));
    const std::string expected = hex({
        0x00, 0x00, 0x00, 0x00,                                     // version 0, offset 0
        0x10, 0x00, 0x26, 0x00, 0x46, 0x00, 0x00, 0x00,             // popup "&F"
        0x00, 0x00, 0x01, 0x01, 0x4e, 0x00, 0x09, 0x00, 0x5e, 0x00, // 257 "N\t^N"
        0x4e, 0x00, 0x00, 0x00, 0x80, 0x08, 0x00, 0x00, 0x00, 0x00, // separator, end of popup
        0x80, 0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00,             // 2 "Q", end of menu
        0x80, 0x00, 0x00, 0x00, 0x00, 0x00,                         // closing word and padding
    });
    EXPECT_EQ(hex(menu.template_block()), expected);

    // Every cut before the last item is refused; the cut-off trailer is not
    // needed.
    const auto &block = menu.template_block();
    for (std::size_t n = 0; n < block.size() - 6; ++n)
        EXPECT_FALSE(parse_menu_template(std::span(block).first(n))) << n;
    EXPECT_TRUE(parse_menu_template(std::span(block).first(block.size() - 6)));
}

TEST_F(LanguageFileTest, DialogTemplateBytes)
{
    CKRTResourceManagerXML mgr(language(R"(
      <dialog id="801" style="-2134376256" styleex="8" position="10, 20, 200, 80" fontface="Ab"
              fontsize="9" caption="Hi">
        <control class="EDIT" id="1055" style="1350631552" position="1, 2, 40, 12" caption=""/>
        <control resource="105" caption="x"/>
      </dialog>)"));
    const DLGTEMPLATE *tpl = mgr.LoadDialogTemplate(801);
    ASSERT_NE(tpl, nullptr);
    const std::size_t length = dialog_template_length(tpl);
    const std::span block(reinterpret_cast<const std::byte *>(tpl), length);
    const std::string expected = hex({
        0xc0, 0x00, 0xc8, 0x80, 0x08, 0x00, 0x00, 0x00,             // style, extended style
        0x02, 0x00, 0x0a, 0x00, 0x14, 0x00, 0xc8, 0x00,             // 2 controls, x, y, cx
        0x50, 0x00, 0x00, 0x00, 0x00, 0x00,                         // cy, no menu, standard class
        0x48, 0x00, 0x69, 0x00, 0x00, 0x00,                         // "Hi"
        0x09, 0x00, 0x41, 0x00, 0x62, 0x00, 0x00, 0x00,             // 9 points, "Ab"; offset 36 is aligned
        0x80, 0x00, 0x81, 0x50, 0x00, 0x00, 0x00, 0x00,             // EDIT: style, extended style
        0x01, 0x00, 0x02, 0x00, 0x28, 0x00, 0x0c, 0x00,             // x, y, cx, cy
        0x1f, 0x04,                                                 // 1055
        0x45, 0x00, 0x44, 0x00, 0x49, 0x00, 0x54, 0x00, 0x00, 0x00, // "EDIT"
        0x00, 0x00, 0x00, 0x00,                                     // empty title, no creation data
        0x00, 0x00, 0x02, 0x50, 0x00, 0x00, 0x00, 0x00,             // defaults: 0x50020000
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, // no id
        0x53, 0x00, 0x54, 0x00, 0x41, 0x00, 0x54, 0x00, 0x49, 0x00,
        0x43, 0x00, 0x00, 0x00, 0xff, 0xff, 0x69, 0x00, // title: resource 105
        0x00, 0x00, 0x00, 0x00,                         // no creation data, padding
    });
    EXPECT_EQ(hex(block), expected);

    // The precomputed size matches what was written.
    const auto doc = LanguageDocument::from_bytes(
        R"(<resource><dialog id="1" style="0" caption="Hi" fontface="Ab" fontsize="9"/></resource>)");
    ASSERT_TRUE(doc);
    const auto info = doc->find_dialog(1, 0);
    ASSERT_TRUE(info);
    EXPECT_EQ(dialog_template_size(*info), build_dialog_template(*info).size());
    EXPECT_EQ(dialog_template_size(*info) % 4, 0u);

    for (std::size_t n = 0; n < length - 2; ++n)
        EXPECT_FALSE(parse_dialog_template(block.first(n))) << n;
    const auto back = parse_dialog_template(block);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->controls[1].resource, 105);
    EXPECT_EQ(back->controls[0].className, "EDIT");
}

TEST(TemplateText, MultiByteTextsBecomeUtf16)
{
    DialogTemplateInfo info;
    info.style = style::kDsSetFont;
    info.caption = "选项 \xF0\x9F\x98\x80 \xC3"; // a character outside the BMP, a cut sequence
    const auto block = build_dialog_template(info);
    const auto back = parse_dialog_template(block);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->caption, "选项 \xF0\x9F\x98\x80 \xEF\xBF\xBD");
    EXPECT_EQ(block.size(), dialog_template_size(info));
}
