/*
 * ImportPlan: keywords and anchors cleaned before they are kept, and the
 * category tree built from a table of contents.
 */
#include "import_plan.h"

#include "import_html.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qpk {

namespace {

/* A keyword fit for a ".meta" list: one line, no ";", at most 255 bytes. */
std::string clean_keyword(const std::string &keyword)
{
    // Folding blanks first makes the keyword a single line. The ";" is replaced next because
    // ".meta" lists use it as their separator.
    std::string k = fold_blanks(keyword);
    for (char &c : k)
        if (c == ';')
            c = ',';
    // The cut never splits a UTF-8 character. If byte 255 is a continuation byte, the cut steps
    // back to the character's lead byte and drops the whole character. For example, a 3-byte
    // character at bytes 254..256 makes k[255] a continuation byte, so cut becomes 254 and the
    // keyword keeps 254 bytes.
    if (k.size() > 255) {
        std::size_t cut = 255;
        while (cut > 0 && (static_cast<unsigned char>(k[cut]) & 0xC0) == 0x80)
            --cut;
        k.resize(cut);
    }
    return k;
}

/* An anchor fit for an "Anchors" piece: what a link holds after "#", with
 * "#", ";", "%" (unless it starts an escape), blanks and control bytes
 * percent-encoded. */
std::string clean_anchor(const std::string &anchor)
{
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < anchor.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(anchor[i]);
        // A "%" is kept only when two hex digits follow it, so "%41" stays as it is and "%zz"
        // becomes "%25zz". Bytes above 0x7F pass through unchanged.
        bool escape = c <= 0x20 || c == 0x7F || c == '#' || c == ';' ||
            (c == '%' && !(i + 2 < anchor.size() && hex(anchor[i + 1]) && hex(anchor[i + 2])));
        if (escape) {
            out.push_back('%');
            // The high nibble comes first, then the low one: ";" (0x3B) becomes "%3B".
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

} // namespace

bool ImportPlan::add_keyword(const std::string &keyword, const std::string &href, bool api)
{
    std::string k = clean_keyword(keyword);
    std::string anchor;
    // The link is resolved against the plan's base directory, and *anchor receives its fragment.
    std::optional<std::string> path = resolve_link(base, href, &anchor);
    if (k.empty() || !path) {
        ++keywords_skipped;
        return false;
    }
    // operator[] creates empty notes for a page not seen before. Because the container is a map,
    // references to it stay valid while later keywords add pages.
    PageNotes &notes = pages[*path];
    // The api mark is sticky: once one keyword marks a page as interface, later non-interface
    // keywords do not clear it.
    notes.api = notes.api || api;
    // A link without a fragment gives a keyword of the whole page. With a fragment, the keyword
    // and encoded anchor are kept as a pair. Both sets drop duplicates.
    if (anchor.empty())
        notes.keywords.insert(k);
    else
        notes.anchors.emplace(k, clean_anchor(anchor));
    // A keyword is counted even when its set already held it.
    ++keywords_read;
    return true;
}

void categories_from_toc(const std::vector<TocEntry> &entries, const std::string &base_dir, CategoryNode &parent,
                         ImportPlan &plan)
{
    for (const TocEntry &e : entries) {
        std::string anchor;
        std::optional<std::string> path = resolve_link(base_dir, e.href, &anchor);
        // An entry that leads nowhere, or into a point within a page, makes no node of its own.
        // Its children are spliced in at this level, under the same parent.
        if (!path || !anchor.empty()) {
            categories_from_toc(e.children, base_dir, parent, plan);
            continue;
        }
        // A map reference stays valid while the recursion below inserts more pages.
        PageNotes &notes = plan.pages[*path];
        // The first TOC entry that names a page gives its title; later entries for the same page
        // do not overwrite it.
        if (notes.title.empty())
            notes.title = e.text;
        CategoryNode node{e.text, {}, {}};
        // The children are built first, so the code can decide whether this entry is a leaf or a
        // category.
        categories_from_toc(e.children, base_dir, node, plan);
        if (node.children.empty() && node.topics.empty()) {
            parent.topics.push_back(*path);
            continue;
        }
        node.topics.insert(node.topics.begin(), *path);
        notes.cat_index = true;
        parent.children.push_back(std::move(node));
    }
}

bool read_whole_file(const std::string &path, std::size_t limit, std::string &out)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO. The fstat check below then refuses
    // anything that is not a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    // The size is checked here, and again while reading, because the file may grow between the
    // two.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > limit) {
        ::close(fd);
        return false;
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // A read error returns false, as does growth past the limit (got > 0). End of file (got ==
        // 0) returns true. On failure, out keeps whatever was read.
        if (got <= 0 || out.size() + static_cast<std::size_t>(got) > limit) {
            ::close(fd);
            return got == 0;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace qpk
