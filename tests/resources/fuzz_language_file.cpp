// libFuzzer target: language files and template blocks from arbitrary
// bytes. The first byte chooses what the rest is read as.
#include "dialog_template.h"
#include "language_document.h"
#include "menu_template.h"

#include <cstdlib>
#include <set>
#include <string_view>

using namespace qvx::res;

namespace {

// Aborting instead of returning makes libFuzzer report the input as a crash, and unlike assert the
// check also stays active in builds that define NDEBUG.
void check(bool invariant)
{
    if (!invariant)
        std::abort();
}

// Each number found under the string, menu and dialog kinds goes into a set, so each number is
// tried once even when it appears under several kinds. Menus and dialogs are then round-tripped:
// the predicted size must match the built block, the block must parse back, the dialog must keep
// its control count, and the length measured from the raw header must equal the built size.
void language_file(std::string_view text)
{
    const auto doc = LanguageDocument::from_bytes(text);
    if (!doc)
        return;
    std::set<unsigned> ids;
    for (const char *kind : {"string", "menu", "dialog"})
        for (unsigned id : doc->ids(kind))
            ids.insert(id);
    for (unsigned id : ids) {
        doc->find_string(id);
        // An empty item list is skipped, so only menus with at least one item are built and
        // parsed.
        if (const auto items = doc->find_menu(id); items && !items->empty()) {
            const auto block = build_menu_template(*items);
            check(block.size() == menu_template_size(*items));
            check(parse_menu_template(block).has_value());
        }
        if (const auto info = doc->find_dialog(id, 0)) {
            const auto block = build_dialog_template(*info);
            check(block.size() == dialog_template_size(*info));
            const auto back = parse_dialog_template(block);
            check(back && back->controls.size() == info->items.size());
            check(dialog_template_length(reinterpret_cast<const DLGTEMPLATE *>(block.data())) == block.size());
        }
    }
}

} // namespace

// The first byte picks the parser by value modulo 3: for example 0x05 gives 5 % 3 = 2, which feeds
// the other size - 1 bytes to the dialog parser. Results are discarded; only crashes and sanitizer
// reports count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // An empty input has no selector byte, and data + 1 would point past the buffer.
    if (size == 0)
        return 0;
    const auto *rest = reinterpret_cast<const std::byte *>(data + 1);
    switch (data[0] % 3) {
    case 0:
        language_file(std::string_view(reinterpret_cast<const char *>(data + 1), size - 1));
        break;
    case 1:
        parse_menu_template({rest, size - 1});
        break;
    default:
        parse_dialog_template({rest, size - 1});
        break;
    }
    return 0;
}
