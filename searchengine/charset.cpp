/*
 * Finding a page's character set (its declaration, else a guess from the
 * bytes) and converting the page to UTF-8 through iconv.
 */
#include "charset.h"

#include <iconv.h>
#include <uchardet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace qvx::se {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

/* Length of the well-formed UTF-8 sequence at s[i], or 0. */
std::size_t utf8_sequence(std::string_view s, std::size_t i)
{
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    if (i + len > s.size())
        return 0;
    if (b(i + 1) < lo || b(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF)
            return 0;
    return len;
}

std::string lower_ascii(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

/* RAII holder of one iconv conversion descriptor. */
class Converter {
public:
    explicit Converter(const std::string &from) : cd_(iconv_open("UTF-8", from.c_str())) { }
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    /* Converts all of `in`; returns the number of invalid spots replaced. */
    std::size_t convert(std::string_view in, std::string &out)
    {
        std::size_t bad = 0;
        out.clear();
        out.reserve(in.size() + in.size() / 2 + 16);
        char *src = const_cast<char *>(in.data());
        std::size_t left = in.size();
        char chunk[16384];
        while (left > 0) {
            char *dst = chunk;
            std::size_t room = sizeof chunk;
            std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(chunk, static_cast<std::size_t>(dst - chunk));
            if (r != static_cast<std::size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            /* EILSEQ, or EINVAL for a sequence cut by the end: skip a byte. */
            out.append(kReplacement);
            ++bad;
            ++src;
            --left;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return bad;
    }

private:
    iconv_t cd_;
};

/* Maps the names pages use to what glibc's iconv knows best. */
std::string iconv_name(std::string_view charset)
{
    std::string name = lower_ascii(charset);
    if (name == "gb2312" || name == "gbk" || name == "x-gbk" || name == "cp936" || name == "euc-cn" ||
        name == "gb_2312-80" || name == "windows-936")
        return "GB18030"; /* a superset: pages labelled GB2312 often hold GBK */
    if (name == "big5" || name == "big-5" || name == "cn-big5" || name == "x-x-big5")
        return "BIG5-HKSCS";
    if (name == "iso-8859-1" || name == "latin1" || name == "latin-1" || name == "us-ascii" || name == "ascii")
        return "WINDOWS-1252"; /* what browsers do with these labels */
    return name;
}

/* How much of an undeclared page the detector looks at. */
constexpr std::size_t kDetectBytes = 256 * 1024;

} // namespace

std::string detect_charset(std::string_view bytes)
{
    uchardet_t detector = uchardet_new();
    if (!detector)
        return {};
    std::string found;
    std::string_view head = bytes.substr(0, std::min(bytes.size(), kDetectBytes));
    if (uchardet_handle_data(detector, head.data(), head.size()) == 0) {
        uchardet_data_end(detector);
        if (const char *name = uchardet_get_charset(detector))
            found = name;
    }
    uchardet_delete(detector);
    return found;
}

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = utf8_sequence(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string repair_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8_sequence(text, i);
        if (n == 0) {
            out.append(kReplacement);
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

namespace {

/* What iconv made of `bytes`: its UTF-8 decoder takes lead bytes beyond
 * U+10FFFF (F5 to FF) as they stand, so its output is checked and mended. */
std::string converted(std::string out) { return is_valid_utf8(out) ? out : repair_utf8(out); }

} // namespace

std::string to_utf8(std::string_view bytes, std::string_view charset)
{
    std::string name = iconv_name(charset);
    if (name == "utf-8" || name == "utf8")
        return repair_utf8(bytes);
    if (!name.empty()) {
        Converter conv(name);
        if (conv.ok()) {
            std::string out;
            conv.convert(bytes, out);
            return converted(std::move(out));
        }
    }
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    std::string out;
    std::string detected = iconv_name(detect_charset(bytes));
    if (!detected.empty()) {
        Converter conv(detected);
        if (conv.ok()) {
            conv.convert(bytes, out);
            return converted(std::move(out));
        }
    }
    {
        Converter gb("GB18030");
        if (gb.ok() && gb.convert(bytes, out) == 0)
            return converted(std::move(out));
    }
    Converter w("WINDOWS-1252");
    if (w.ok()) {
        w.convert(bytes, out);
        return converted(std::move(out));
    }
    return repair_utf8(bytes);
}

} // namespace qvx::se
