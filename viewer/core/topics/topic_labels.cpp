/*
 * The collection-label rule (topic_labels.h): splitting a "Label" at ";"
 * and testing its pieces exactly.
 */
#include "topic_labels.h"

#include <text.h>

namespace qvx::shell {

std::vector<std::string> label_collections(std::string_view label)
{
    std::vector<std::string> out;
    for (std::string_view piece : qvx::platform::split_runs(label, ";"))
        out.emplace_back(piece);
    return out;
}

bool label_has_collection(std::string_view label, std::string_view collection)
{
    for (;;) {
        const std::size_t semi = label.find(';');
        if (label.substr(0, semi) == collection)
            return true;
        if (semi == std::string_view::npos)
            return false;
        label.remove_prefix(semi + 1);
    }
}

} // namespace qvx::shell
