// The language-file manager: lookups, defaults, fallbacks to the built-in
// resources, the template cache and installing managers.
#include "language_fixture.h"

#include "dialog_template.h"
#include "resource_manager_xml.h"
#include "window_styles.h"

#include <cstring>
#include <optional>

using namespace qvx::res;

namespace {

// The pointer carries no size, so dialog_template_length measures the block before it is parsed.
// On a null pointer or a parse failure the EXPECT records the failure and an empty DialogTemplate
// comes back, so later checks fail instead of dereferencing nothing.
DialogTemplate parsed(const DLGTEMPLATE *tpl)
{
    EXPECT_NE(tpl, nullptr);
    if (!tpl)
        return {};
    const auto *bytes = reinterpret_cast<const std::byte *>(tpl);
    auto dlg = parse_dialog_template(std::span<const std::byte>(bytes, dialog_template_length(tpl)));
    EXPECT_TRUE(dlg.has_value());
    return dlg.value_or(DialogTemplate{});
}

} // namespace

// An element present in the file wins even when its value is empty. An element without a value
// attribute, or no element at all, falls back to the built-in table. Of two elements with the same
// id, the first is used.
TEST_F(LanguageFileTest, StringsComeFromTheFileOrTheBuiltInTable)
{
    CKRTResourceManagerXML mgr(language(R"(
        <string id="131" value=""/>
        <string id="133"/>
        <string id="900" value="neu &amp; anders"/>
        <string id="900" value="second"/>)"));
    ASSERT_TRUE(mgr.is_valid());
    // The expected return value and the expected text are paired per id. The text starts as
    // "untouched", so a failed lookup shows that it left the output alone.
    struct Case {
        unsigned id;
        bool found;
        const char *text;
    } cases[] = {
        {131, true, ""},             // empty value: empty, not the built-in text
        {133, true, "帮助主题"},     // no value attribute: the built-in string
        {135, true, "帮助搜索"},     // no element: the built-in string
        {900, true, "neu & anders"}, // the first matching element counts
        {901, false, "untouched"},   // neither file nor built-in
    };
    for (const Case &c : cases) {
        std::string text = "untouched";
        EXPECT_EQ(mgr.LoadString(text, c.id), c.found) << c.id;
        EXPECT_EQ(text, c.text) << c.id;
    }
}

// find_menu flattens the tree depth first. kMfEnd marks the last item of each level: B is the last
// child of A, C the last of B, c2 the last of C, and "last" the last of the top level. An item
// without an id, or with id 0, becomes a separator whatever its caption.
TEST_F(LanguageFileTest, MenuItemsGetPopupSeparatorAndEndFlags)
{
    const auto path = language(R"(
      <menu id="500">
        <menuitem caption="A">
          <menuitem id="1" caption="a1"/>
          <menuitem caption="B">
            <menuitem id="2" caption="b1"/>
            <menuitem caption="C">
              <menuitem id="3" caption="c1"/>
              <menuitem id="4" caption="c2&#9;Ctrl+4"/>
            </menuitem>
          </menuitem>
        </menuitem>
        <menuitem caption="no id"/>
        <menuitem id="0" caption=""/>
        <menuitem id="5" caption="last"/>
      </menu>)");
    const auto doc = LanguageDocument::from_file(path);
    ASSERT_TRUE(doc);
    const auto items = doc->find_menu(500);
    ASSERT_TRUE(items);
    using namespace qvx::res::style;
    const std::pair<const char *, std::uint16_t> expected[] = {
        {"A", kMfPopup},          {"a1", 0},        {"B", kMfPopup | kMfEnd}, {"b1", 0},
        {"C", kMfPopup | kMfEnd}, {"c1", 0},        {"c2\tCtrl+4", kMfEnd},   {"no id", kMfSeparator},
        {"", kMfSeparator},       {"last", kMfEnd},
    };
    // The size is asserted first so that indexing expected stays in range.
    ASSERT_EQ(items->size(), std::size(expected));
    for (std::size_t i = 0; i < items->size(); ++i) {
        EXPECT_EQ((*items)[i].caption, expected[i].first) << i;
        EXPECT_EQ((*items)[i].flags, expected[i].second) << i;
    }

    // The manager's menu holds the same tree: a popup inside a popup inside
    // a popup, and the items after the first popup on the top level.
    CKRTResourceManagerXML mgr(path);
    CMenu menu;
    ASSERT_TRUE(mgr.LoadMenu(menu, 500));
    ASSERT_EQ(menu.items().size(), 4u);
    const MenuItem &a = menu.items()[0];
    ASSERT_TRUE(a.is_popup());
    ASSERT_EQ(a.children.size(), 2u);
    // a.children[1] is popup B, and its children[1] is popup C.
    const MenuItem &c = a.children[1].children[1];
    ASSERT_TRUE(c.is_popup());
    ASSERT_EQ(c.children.size(), 2u);
    EXPECT_EQ(c.children[1].id, 4);
    EXPECT_TRUE(menu.items()[1].is_separator());
    EXPECT_TRUE(menu.items()[2].is_separator());
    EXPECT_EQ(menu.items()[3].id, 5);
}

// Menu 128 with no items and menu 136 nested deeper than the limit are both treated as unusable
// and replaced by the built-in menus. Menu 208 is absent from the file and comes from the built-in
// table. Menu 4711 exists nowhere, so LoadMenu returns false and leaves the target empty.
TEST_F(LanguageFileTest, UnusableMenusFallBackToTheBuiltInMenu)
{
    // The document opens kMaxMenuDepth + 2 nested popups around a single leaf, which goes past the
    // depth limit.
    std::string deep = "<menu id=\"136\">";
    for (int i = 0; i < kMaxMenuDepth + 2; ++i)
        deep += "<menuitem caption=\"level\">";
    deep += "<menuitem id=\"7\" caption=\"leaf\"/>";
    for (int i = 0; i < kMaxMenuDepth + 2; ++i)
        deep += "</menuitem>";
    deep += "</menu>";
    CKRTResourceManagerXML mgr(language("<menu id=\"128\"/>" + deep));
    ASSERT_TRUE(mgr.is_valid());

    CMenu menu;
    ASSERT_TRUE(mgr.LoadMenu(menu, 128)); // no items
    EXPECT_EQ(menu.items().front().caption, "文件(&F)");
    ASSERT_TRUE(mgr.LoadMenu(menu, 136)); // nested beyond the limit
    EXPECT_EQ(menu.items().front().children.front().caption, "上移");
    ASSERT_TRUE(mgr.LoadMenu(menu, 208)); // not in the file
    EXPECT_EQ(menu.items().front().children.front().id, 32850);
    CMenu untouched;
    EXPECT_FALSE(mgr.LoadMenu(untouched, 4711)); // nowhere
    EXPECT_TRUE(untouched.is_empty());
}

// The signed style -2134376448 reads as unsigned 2160590848, which is 0x80C80000, and DS_SETFONT
// is added to it. A dialog without a font attribute gets MS Sans Serif at 8 points.
TEST_F(LanguageFileTest, DialogDefaultsAndResourceTitles)
{
    CKRTResourceManagerXML mgr(language(R"(
      <dialog id="600" style="-2134376448" caption="Leer"/>
      <dialog id="601" style="0" fontface="Tahoma" fontsize="11">
        <control/>
        <control class="BUTTON" id="1" style="1342242817" position="1, 2, 30, 14" caption="&amp;OK"/>
        <control class="STATIC" id="1200" style="1342177283" resource="105" caption="ignored"/>
      </dialog>)"));
    ASSERT_TRUE(mgr.is_valid());

    // The control-less dialog checks the defaults for dialog attributes; dialog 601 below checks
    // the defaults for control attributes.
    const DialogTemplate empty = parsed(mgr.LoadDialogTemplate(600));
    EXPECT_EQ(empty.style, 0x80C80000u | style::kDsSetFont);
    EXPECT_EQ(empty.fontFace, "MS Sans Serif");
    EXPECT_EQ(empty.fontSize, 8);
    EXPECT_EQ(empty.caption, "Leer");
    EXPECT_TRUE(empty.controls.empty());
    // cdit is read straight from the header, so the control count is checked without parsing.
    EXPECT_EQ(mgr.LoadDialogTemplate(600)->cdit, 0);

    const DialogTemplate dlg = parsed(mgr.LoadDialogTemplate(601));
    EXPECT_EQ(dlg.style, style::kDsSetFont); // DS_SETFONT is always added
    EXPECT_EQ(dlg.fontFace, "Tahoma");
    EXPECT_EQ(dlg.fontSize, 11);
    ASSERT_EQ(dlg.controls.size(), 3u);
    // A control with no attributes gets style 0x50020000, id 0xFFFF, class STATIC, an empty title,
    // zero position and size, and resource -1.
    const DialogControl &bare = dlg.controls[0];
    EXPECT_EQ(bare.style, 0x50020000u);
    EXPECT_EQ(bare.id, 0xFFFF);
    EXPECT_EQ(bare.className, "STATIC");
    EXPECT_EQ(bare.title, "");
    EXPECT_EQ(bare.exStyle, 0u);
    EXPECT_EQ(bare.x | bare.y | bare.cx | bare.cy, 0);
    EXPECT_EQ(bare.resource, -1);
    EXPECT_EQ(dlg.controls[1].title, "&OK");
    EXPECT_EQ(dlg.controls[1].cy, 14);
    // A resource attribute replaces the caption, so the "ignored" text becomes an empty title.
    EXPECT_EQ(dlg.controls[2].resource, 105);
    EXPECT_EQ(dlg.controls[2].title, "");
}

// Each case holds one control. Any attribute that fails to parse or does not fit falls back to its
// default. Style "-1" and "4294967295" both give 0xFFFFFFFF, while "4294967296" (2^32) does not
// fit and falls back. Id "70000" exceeds 16 bits and "12abc" has trailing text, so both fall back.
// Surrounding spaces are accepted, as in " 42 ", but "0x10" is not. A position needs exactly four
// numbers that each fit in 16 bits, so 40000 leaves all four at zero. Resource must be 1 to 65535.
TEST_F(LanguageFileTest, MalformedAttributesTakeTheirDefaults)
{
    struct Case {
        const char *attributes;
        std::uint32_t style;
        std::uint16_t id;
        std::int16_t x, y, cx, cy;
        int resource;
    } cases[] = {
        {R"(position="1, 2, 3, 4" id="-1" style="-1")", 0xFFFFFFFF, 0xFFFF, 1, 2, 3, 4, -1},
        {R"(position="1,2,3,4" id="65535" style="4294967295")", 0xFFFFFFFF, 0xFFFF, 1, 2, 3, 4, -1},
        {R"(position="1, 2, 3")", 0x50020000, 0xFFFF, 0, 0, 0, 0, -1},
        {R"(position="1, 2, 3, 4, 5")", 0x50020000, 0xFFFF, 0, 0, 0, 0, -1},
        {R"(position="a, b, c, d")", 0x50020000, 0xFFFF, 0, 0, 0, 0, -1},
        {R"(position="0, 0, 40000, 1")", 0x50020000, 0xFFFF, 0, 0, 0, 0, -1},
        {R"(position="-5, -6, 7, 8")", 0x50020000, 0xFFFF, -5, -6, 7, 8, -1},
        {R"(id="70000" style="4294967296")", 0x50020000, 0xFFFF, 0, 0, 0, 0, -1},
        {R"(id="12abc" style="0x10")", 0x50020000, 0xFFFF, 0, 0, 0, 0, -1},
        {R"(id=" 42 " style="")", 0x50020000, 42, 0, 0, 0, 0, -1},
        {R"(resource="0")", 0x50020000, 0xFFFF, 0, 0, 0, 0, -1},
        {R"(resource="-105")", 0x50020000, 0xFFFF, 0, 0, 0, 0, -1},
        {R"(resource="70000")", 0x50020000, 0xFFFF, 0, 0, 0, 0, -1},
        {R"(resource="65535")", 0x50020000, 0xFFFF, 0, 0, 0, 0, 65535},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes);
        CKRTResourceManagerXML mgr(language(std::string("<dialog id=\"700\" style=\"0\"><control ") + c.attributes +
                                            " caption=\"t\"/></dialog>"));
        const DialogTemplate dlg = parsed(mgr.LoadDialogTemplate(700));
        ASSERT_EQ(dlg.controls.size(), 1u);
        const DialogControl &ctl = dlg.controls[0];
        EXPECT_EQ(ctl.style, c.style);
        EXPECT_EQ(ctl.id, c.id);
        EXPECT_EQ(ctl.x, c.x);
        EXPECT_EQ(ctl.y, c.y);
        EXPECT_EQ(ctl.cx, c.cx);
        EXPECT_EQ(ctl.cy, c.cy);
        EXPECT_EQ(ctl.resource, c.resource);
        // Only a positive resource clears the title; -1 means the caption is kept.
        EXPECT_EQ(ctl.title, c.resource > 0 ? "" : "t");
    }

    // A size of zero, a negative size, 145, a non-numeric size and a fractional size all fall back
    // to 8 points. A position with only two numbers is rejected, so the width stays 0.
    const char *sizes[] = {"0", "-3", "145", "x", "8.5"};
    for (const char *size : sizes) {
        CKRTResourceManagerXML mgr(
            language(std::string("<dialog id=\"701\" style=\"0\" fontsize=\"") + size + "\" position=\"1, 2\"/>"));
        const DialogTemplate dlg = parsed(mgr.LoadDialogTemplate(701));
        EXPECT_EQ(dlg.fontSize, 8) << size;
        EXPECT_EQ(dlg.cx, 0) << size;
    }
}

// A dialog without a style attribute takes the style of the built-in dialog with the same number.
// A style that cannot be parsed, on a number with no built-in dialog, takes kDefaultDialogStyle.
// DS_SETFONT is added in both cases.
TEST_F(LanguageFileTest, DialogWithoutStyleTakesTheBuiltInStyle)
{
    CKRTResourceManagerXML mgr(language(R"(
      <dialog id="148" caption="pane"/>
      <dialog id="602" style="not a number"/>)"));
    CKRTResourceManager builtin;
    // The built-in pane is a child window, which makes the inherited style distinguishable from
    // the default style.
    const std::uint32_t builtinPane = builtin.LoadDialogTemplate(148)->style;
    ASSERT_TRUE(builtinPane & style::kChild);
    EXPECT_EQ(mgr.LoadDialogTemplate(148)->style, builtinPane | style::kDsSetFont);
    EXPECT_EQ(mgr.LoadDialogTemplate(602)->style, kDefaultDialogStyle | style::kDsSetFont);
}

// Repeated requests return the same pointer. A number missing from the file returns the shared
// built-in block, and an unknown number returns null. After Close the manager is no longer valid
// and answers from the built-in resources: 210 then has the built-in caption.
TEST_F(LanguageFileTest, TemplatesAreCachedUntilTheManagerCloses)
{
    CKRTResourceManagerXML mgr(language(R"(<dialog id="210" style="0" caption="Options"/>)"));
    const DLGTEMPLATE *first = mgr.LoadDialogTemplate(210);
    EXPECT_EQ(mgr.LoadDialogTemplate(210), first);
    EXPECT_EQ(parsed(first).caption, "Options");

    // A number the file does not hold: the built-in template, the same block
    // every time and for every manager.
    const DLGTEMPLATE *builtin = mgr.LoadDialogTemplate(153);
    EXPECT_EQ(builtin, builtin_dialog_template(ResourceModule::kViewer, 153));
    EXPECT_EQ(parsed(builtin).caption, "窗口");
    EXPECT_EQ(mgr.LoadDialogTemplate(4711), nullptr);

    mgr.Close();
    EXPECT_FALSE(mgr.is_valid());
    EXPECT_EQ(parsed(mgr.LoadDialogTemplate(210)).caption, "选项");
    std::string text;
    EXPECT_TRUE(mgr.LoadString(text, 131));
    EXPECT_EQ(text, "(全部集合)");
}

// A good file is installed first. Each bad path must then produce its specific load error,
// installing it must fail, and the installed manager must stay the same object that still answers
// with the good file's text.
TEST_F(LanguageFileTest, UnusableFilesLeaveTheCurrentLanguage)
{
    const auto good = language(R"~(<string id="131" value="(All)"/>)~");
    ASSERT_TRUE(InstallResourceManager(good, true));
    CKRTResourceManager *current = GetResourceManager();

    // The directory is created so that the kNotAFile case points at a path that exists but is not
    // a file.
    std::filesystem::create_directories(dir() / "a-directory");
    struct Case {
        std::filesystem::path path;
        LanguageFileError error;
    } cases[] = {
        {dir() / "missing.xml", LanguageFileError::kMissing},
        {dir() / "a-directory", LanguageFileError::kNotAFile},
        {write("empty.xml", ""), LanguageFileError::kNotXml},
        {write("text.xml", "just some text"), LanguageFileError::kNotXml},
        {write("cut.xml", "<resource><string id=\"131\" value=\"x\"/>"), LanguageFileError::kNotXml},
        {write("binary.xml", std::string("\0\xff\xfe<\x01", 5)), LanguageFileError::kNotXml},
        {write("root.xml", "<resources><string id=\"131\" value=\"x\"/></resources>"), LanguageFileError::kNoRoot},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.string());
        CKRTResourceManagerXML probe(c.path);
        EXPECT_FALSE(probe.is_valid());
        EXPECT_EQ(probe.load_error(), c.error);
        EXPECT_FALSE(InstallResourceManager(c.path, true));
        EXPECT_EQ(GetResourceManager(), current);
        std::string text;
        EXPECT_TRUE(GetResourceManager()->LoadString(text, 131));
        EXPECT_EQ(text, "(All)");
    }

    // A null manager is refused and the current one stays. An empty path with false switches back
    // to the built-in texts. After DeleteResourceManager, GetResourceManager creates a new manager
    // instead of returning null.
    EXPECT_FALSE(SetResourceManager(nullptr));
    EXPECT_EQ(GetResourceManager(), current);
    ASSERT_TRUE(InstallResourceManager({}, false)); // back to the built-in texts
    std::string text;
    GetResourceManager()->LoadString(text, 131);
    EXPECT_EQ(text, "(全部集合)");
    DeleteResourceManager();
    EXPECT_NE(GetResourceManager(), nullptr); // made again on demand
}

// The file is placed under Language/<code>/QVX.xml in the parent of the program directory. A
// trailing slash on the program directory gives the same result.
TEST(LanguageFilePath, SitsBesideTheProgramDirectory)
{
    EXPECT_EQ(language_file_path("/opt/orkan/bin", "en"), std::filesystem::path("/opt/orkan/Language/en/QVX.xml"));
    EXPECT_EQ(language_file_path("/opt/orkan/bin/", "ch"), std::filesystem::path("/opt/orkan/Language/ch/QVX.xml"));
}
