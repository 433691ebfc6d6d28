/*
 * GUIDs as text (com.h): parsing the braced form and writing it in upper
 * case.
 */
#include "com.h"

#include <cstdio>

namespace qvx::com {

std::optional<GUID> parse_guid(const std::string &text)
{
    if (text.size() != 38)
        return std::nullopt;
    return parse_guid(text.c_str());
}

std::string guid_string(const GUID &g)
{
    char buf[39];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return buf;
}

} // namespace qvx::com
