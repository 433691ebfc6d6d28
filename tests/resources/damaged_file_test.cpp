// Damaged language files: whatever survives parsing yields templates that
// read back whole, with the sizes computed in advance.
#include "dialog_template.h"
#include "language_document.h"
#include "menu_template.h"
#include "files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

using namespace qvx::res;

namespace {

using qvx::test::read_file;

// One random change: overwrite, cut out, repeat or insert XML-ish bytes.
void damage(std::string &text, std::mt19937 &rng)
{
    // Replacement and inserted bytes are drawn from these characters, which include a tab and two
    // bytes above 0x7F so that broken non-ASCII input is exercised too.
    static const std::string alphabet = "<>\"/= &#;-0123456789xmenuitmdlogcontrlpsy,\t\xff\xe4";
    // uniform_int_distribution is inclusive at both ends, so pick(n) returns 0 through n; pick(3)
    // therefore chooses among four kinds of damage.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
    // An empty text would make text.size() - 1 wrap around, so there is nothing to damage.
    if (text.empty())
        return;
    const std::size_t at = pick(text.size() - 1);
    // len runs from 1 up to the end of the text, capped at 65 bytes: for a 100-byte text with at =
    // 90, min(64, 9) = 9 gives len 1..10, which reaches exactly the last byte.
    const std::size_t len = 1 + pick(std::min<std::size_t>(64, text.size() - at - 1));
    switch (pick(3)) {
    case 0:
        text[at] = alphabet[pick(alphabet.size() - 1)];
        break;
    case 1:
        text.erase(at, len);
        break;
    case 2:
        text.insert(at, text.substr(at, len));
        break;
    default:
        text.insert(at, 1, alphabet[pick(alphabet.size() - 1)]);
        break;
    }
}

} // namespace

TEST(DamagedLanguageFile, EverythingReadBuildsWholeTemplates)
{
    const std::string original = read_file(QVX_SOURCE_LANGUAGE_DIR "/en/QVX.xml");
    ASSERT_FALSE(original.empty());
    // A fixed seed makes every run damage the file in the same way, so a failing round can be
    // reproduced.
    std::mt19937 rng(20261215);
    int parsedFiles = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text = original;
        // Rounds cycle through 1 to 8 changes, mixing lightly and heavily damaged files.
        const int changes = 1 + round % 8;
        for (int i = 0; i < changes; ++i)
            damage(text, rng);
        const auto doc = LanguageDocument::from_bytes(text);
        // Files that no longer parse are skipped; only what the parser accepted must build sound
        // templates.
        if (!doc)
            continue;
        ++parsedFiles;
        // The set merges ids that appear under several kinds and visits each one once.
        std::set<unsigned> ids;
        for (const char *kind : {"string", "menu", "dialog"})
            for (unsigned id : doc->ids(kind))
                ids.insert(id);
        for (unsigned id : ids) {
            // The result is discarded; the lookup only has to survive damaged data.
            doc->find_string(id);
            if (const auto items = doc->find_menu(id); items && !items->empty()) {
                const auto block = build_menu_template(*items);
                ASSERT_EQ(block.size(), menu_template_size(*items)) << round;
                CMenu menu;
                ASSERT_TRUE(menu.load_menu_indirect(block)) << "round " << round << " menu " << id;
            }
            if (const auto info = doc->find_dialog(id, 0)) {
                const auto block = build_dialog_template(*info);
                ASSERT_EQ(block.size(), dialog_template_size(*info)) << round;
                const auto back = parse_dialog_template(block);
                ASSERT_TRUE(back) << "round " << round << " dialog " << id;
                ASSERT_EQ(back->controls.size(), info->items.size());
                // Reading the length back from the raw block must give the byte count that was
                // built.
                ASSERT_EQ(dialog_template_length(reinterpret_cast<const DLGTEMPLATE *>(block.data())), block.size());
            }
        }
    }
    EXPECT_GT(parsedFiles, 20); // the damage left enough files readable to mean something
}
