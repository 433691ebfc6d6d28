// libFuzzer target: page bytes through what qpk import reads out of pages
// (summary, tables of contents, links); sanitizers catch the faults.
#include "import_html.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    qpk::summarize_page(bytes);
    qpk::toc_lists(bytes, "toctree-wrapper");
    std::string anchor;
    qpk::resolve_link("/a/b", bytes.substr(0, 512), &anchor);
    return 0;
}
