// libFuzzer target: page bytes through the HTML scanner and charset decoding,
// and the same bytes as a ".meta" file and as titles in natural order. The
// outputs must be well-formed UTF-8 and the order antisymmetric, 0 only for
// equal keys; sanitizers catch everything else.
#include "charset.h"
#include "html_text.h"
#include "natural_order.h"
#include "topic_meta.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    qvx::se::PageText page = qvx::se::html_text(bytes);
    if (!qvx::se::is_valid_utf8(page.body) || !qvx::se::is_valid_utf8(page.title))
        std::abort();
    for (const std::string &k : page.keywords)
        if (!qvx::se::is_valid_utf8(k))
            std::abort();
    qvx::se::TopicMeta meta = qvx::se::parse_topic_meta(bytes);
    if (!qvx::se::is_valid_utf8(meta.title))
        std::abort();
    std::size_t half = size / 2;
    std::string a = qvx::se::natural_key(bytes.substr(0, half)), b = qvx::se::natural_key(bytes.substr(half));
    int ab = qvx::se::natural_compare(a, b);
    if (ab < -1 || ab > 1 || qvx::se::natural_compare(a, a) != 0 || qvx::se::natural_compare(b, a) != -ab ||
        (ab == 0) != (a == b))
        std::abort();
    return 0;
}
