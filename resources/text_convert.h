// Text conversions between the viewer's multi-byte strings (UTF-8) and the
// UTF-16 texts that menu and dialog templates carry.
#ifndef QVX_RESOURCES_TEXT_CONVERT_H
#define QVX_RESOURCES_TEXT_CONVERT_H

#include <string>
#include <string_view>

namespace qvx::res {

// UTF-8 to UTF-16. A byte sequence that is not valid UTF-8 (stray
// continuation bytes, overlong forms, surrogates, values above U+10FFFF,
// a sequence cut off at the end) becomes one U+FFFD per offending byte, so
// the result never depends on bytes beyond the input.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

} // namespace qvx::res

#endif
