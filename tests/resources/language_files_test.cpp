// The built-in resources and the two shipped language files: every number
// the viewer asks for is there, with its texts, and both language files
// translate all of it with the same structure.
#include "dialog_template.h"
#include "resource_manager.h"
#include "resource_manager_xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace qvx::res;

namespace {

// Both directories come from macros defined at build time: the language files in the source tree
// and the copies at the install location.
const std::filesystem::path kSourceLanguages = QVX_SOURCE_LANGUAGE_DIR;
const std::filesystem::path kInstalledLanguages = QVX_INSTALLED_LANGUAGE_DIR;

// The viewer module's built-in document is the reference that the language files are compared
// against.
const LanguageDocument &builtin() { return builtin_document(ResourceModule::kViewer); }

// Popup entries are skipped, so only the numbers of command items are compared. Their order is
// kept, so a reordered menu also fails.
std::vector<std::uint16_t> command_ids(const std::vector<MenuItemTemplateInfo> &items)
{
    std::vector<std::uint16_t> ids;
    for (const auto &item : items)
        if (!(item.flags & style::kMfPopup))
            ids.push_back(item.id);
    return ids;
}

// Comparing the flags in order compares the nesting itself, because popup and end markers sit in
// these flags.
std::vector<std::uint16_t> flags_of(const std::vector<MenuItemTemplateInfo> &items)
{
    std::vector<std::uint16_t> flags;
    for (const auto &item : items)
        flags.push_back(item.flags);
    return flags;
}

} // namespace

// Each listed number must resolve in the built-in resources of the viewer module, or of the page
// viewer module for the second group.
TEST(BuiltinResources, HoldEveryNumberTheViewerAsksFor)
{
    const unsigned strings[] = {129,   130,   131,   132,   133,   134,   135,   136,   137,   138,   139,   140,
                                141,   142,   143,   144,   145,   149,   150,   151,   152,   57344, 32772, 32775,
                                32776, 32780, 32781, 32782, 32783, 32784, 32785, 32786, 32787, 32788, 32790, 32791,
                                32792, 32794, 32795, 32796, 32799, 32800, 32801, 32802, 32803, 32806, 32807, 32808,
                                32812, 32818, 32819, 32820, 32826, 32843, 32849, 32850, 32851, 32852, 32853, 32854,
                                32855, 32869, 32871, 32890, 32891, 32892, 35001, 57600, 57664};
    for (unsigned id : strings)
        EXPECT_TRUE(builtin().find_string(id)) << "string " << id;
    for (unsigned id : {128u, 136u, 158u, 208u})
        EXPECT_TRUE(builtin().find_menu(id).value_or(std::vector<MenuItemTemplateInfo>{}).size()) << "menu " << id;
    for (unsigned id : {100u, 139u, 148u, 149u, 153u, 206u, 207u, 210u})
        EXPECT_NE(builtin_dialog_template(ResourceModule::kViewer, id), nullptr) << "dialog " << id;
    for (unsigned id : {128u, 136u})
        EXPECT_TRUE(builtin().find_tool_bar(id)) << "toolbar " << id;

    const LanguageDocument &pages = builtin_document(ResourceModule::kPageViewer);
    for (unsigned id : {100u,   32768u, 32769u, 32770u, 32771u, 32773u, 32777u, 32778u, 32780u, 32781u, 32782u,
                        32783u, 32784u, 32785u, 32786u, 32787u, 32790u, 32791u, 32792u, 32793u, 32794u, 32795u})
        EXPECT_TRUE(pages.find_string(id)) << "page viewer string " << id;
    // Menu 203 of the page viewer module is loaded through the manager, and its top level must
    // hold exactly two popups.
    CKRTResourceManager pageViewer(ResourceModule::kPageViewer);
    CMenu merged;
    ASSERT_TRUE(pageViewer.LoadMenu(merged, 203));
    ASSERT_EQ(merged.items().size(), 2u);
    EXPECT_EQ(merged.items()[0].caption, "文档");
    EXPECT_EQ(merged.items()[0].children.at(0).id, 32774);
    EXPECT_EQ(merged.items()[1].children.at(0).caption, "关于pgxview");
}

// The built-in texts are compared character for character, for strings and for menu captions with
// their accelerator suffixes.
TEST(BuiltinResources, TextsAreTheSystemsOwn)
{
    CKRTResourceManager mgr;
    const std::pair<unsigned, const char *> strings[] = {
        {131, "(全部集合)"},
        {134, "每页显示的搜索结果数必须大于5且小于50!"},
        {151, "%d-%d(共%d 个结果)"},
        {152, "您知道吗？"},
        {57344, "QVX"},
        {32800, "目录"},
        {32820, "更多窗口\n窗口"},
        {130, "\nSearch\nSearch\n\n\nSearch.Document\nSearch Document"},
    };
    // The return value and the text are checked separately, so a lookup that succeeds with the
    // wrong text is also reported.
    for (const auto &[id, text] : strings) {
        std::string value;
        EXPECT_TRUE(mgr.LoadString(value, id));
        EXPECT_EQ(value, text) << id;
    }
    CKRTResourceManager pageViewer(ResourceModule::kPageViewer);
    std::string tip;
    EXPECT_TRUE(pageViewer.LoadString(tip, 32768));
    EXPECT_EQ(tip, "前 10 页");

    // Menu 128 carries the accelerator texts; menu 158 the tab commands.
    CMenu menu;
    ASSERT_TRUE(mgr.LoadMenu(menu, 128));
    std::map<int, std::string> captions;
    // A lambda cannot name itself, so it takes itself as its first argument to recurse. It records
    // every item that is neither a popup nor a separator, keyed by id; when an id appears twice,
    // the later caption overwrites the earlier one.
    auto walk = [&](auto &&self, const std::vector<MenuItem> &items) -> void {
        for (const MenuItem &item : items) {
            if (!item.is_popup() && !item.is_separator())
                captions[item.id] = item.caption;
            self(self, item.children);
        }
    };
    walk(walk, menu.items());
    EXPECT_EQ(captions[32800], "目录(&C)\tCtrl+Alt+F1");
    EXPECT_EQ(captions[32802], "索引结果(R)");
    EXPECT_EQ(captions[32782], "全屏显示\tF11");
    EXPECT_EQ(captions[32776], "选项(&O)...");
    EXPECT_EQ(captions[32780], "搜索(&E)");
    ASSERT_TRUE(mgr.LoadMenu(menu, 158));
    ASSERT_EQ(menu.sub_menu(0)->children.size(), 3u);
    EXPECT_EQ(menu.sub_menu(0)->children[2].caption, "除此之外全部关闭(&A)");
}

// For each shipped language file, every built-in string must be present. Every built-in menu must
// have the same command numbers and flags, and every built-in dialog the same style, control
// count, control ids, classes and styles. Texts may differ, but an empty caption must stay empty
// and a non-empty one non-empty.
TEST(LanguageFiles, TranslateEveryBuiltInEntryWithTheSameStructure)
{
    for (const char *code : {"en", "ch"}) {
        SCOPED_TRACE(code);
        const auto path = kSourceLanguages / code / "QVX.xml";
        // The error is printed as an integer when loading fails, so the cause is visible in the
        // test output.
        LanguageFileError error = LanguageFileError::kUnreadable;
        const auto doc = LanguageDocument::from_file(path, &error);
        ASSERT_TRUE(doc) << static_cast<int>(error);

        for (unsigned id : builtin().ids("string"))
            EXPECT_TRUE(doc->find_string(id)) << "string " << id;
        for (unsigned id : builtin().ids("menu")) {
            const auto ours = builtin().find_menu(id);
            const auto theirs = doc->find_menu(id);
            // ASSERT rather than EXPECT, because the lines below dereference theirs.
            ASSERT_TRUE(theirs) << "menu " << id;
            EXPECT_EQ(command_ids(*theirs), command_ids(*ours)) << "menu " << id;
            EXPECT_EQ(flags_of(*theirs), flags_of(*ours)) << "menu " << id;
        }
        for (unsigned id : builtin().ids("dialog")) {
            const auto ours = builtin().find_dialog(id, 0);
            const auto theirs = doc->find_dialog(id, 0);
            ASSERT_TRUE(theirs) << "dialog " << id;
            EXPECT_EQ(theirs->style, ours->style) << "dialog " << id;
            // The count is asserted so that the indexed loop below never reads past the end of
            // theirs->items.
            ASSERT_EQ(theirs->items.size(), ours->items.size()) << "dialog " << id;
            for (std::size_t i = 0; i < ours->items.size(); ++i) {
                EXPECT_EQ(theirs->items[i].id, ours->items[i].id) << "dialog " << id << " control " << i;
                EXPECT_EQ(theirs->items[i].className, ours->items[i].className) << "dialog " << id;
                EXPECT_EQ(theirs->items[i].style, ours->items[i].style) << "dialog " << id;
                EXPECT_EQ(theirs->items[i].caption.empty(), ours->items[i].caption.empty())
                    << "dialog " << id << " control " << i;
            }
        }
        // The copy beside the program directory is the same file.
        const auto installed = LanguageDocument::from_file(kInstalledLanguages / code / "QVX.xml");
        // The installed copy is compared only by its set of string numbers.
        ASSERT_TRUE(installed);
        EXPECT_EQ(installed->ids("string"), doc->ids("string"));
    }
}

// Two managers built from different language files must answer the same number with different
// texts, showing that the file and not the built-in table decides.
TEST(LanguageFiles, ChangeWhatTheManagerAnswers)
{
    CKRTResourceManagerXML en(kSourceLanguages / "en" / "QVX.xml");
    CKRTResourceManagerXML ch(kSourceLanguages / "ch" / "QVX.xml");
    ASSERT_TRUE(en.is_valid());
    ASSERT_TRUE(ch.is_valid());
    std::string text;
    // The return value is not checked here; the text is reused and overwritten by the next call.
    en.LoadString(text, 32801);
    EXPECT_EQ(text, "Help Favorites");
    ch.LoadString(text, 32801);
    EXPECT_EQ(text, "說明我的最愛");
    CMenu menu;
    ASSERT_TRUE(en.LoadMenu(menu, 128));
    EXPECT_EQ(menu.items().front().caption, "&File");
}
