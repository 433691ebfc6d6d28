/*
 * The collection-label rule (topic_labels.h): splitting a "Label" at ";"
 * and testing its pieces exactly.
 */
#include "topic_labels.h"

namespace qvx::shell {

std::vector<std::string> label_collections(std::string_view label)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= label.size(); ++i)
        if (i == label.size() || label[i] == ';') {
            if (i > start)
                out.emplace_back(label.substr(start, i - start));
            start = i + 1;
        }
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
