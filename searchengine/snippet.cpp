/*
 * Snippets through Xapian's own snippet maker: the query is parsed as the
 * matcher parses it and run on an empty in-memory database, which gives
 * the result set the snippet maker takes its terms from.
 */
#include "snippet.h"

#include "searcher.h"
#include "trace.h"

#include <xapian.h>

namespace qvx::se {

std::string make_snippet(std::string_view query, std::string_view text, std::size_t length)
{
    if (text.empty() || !query_within_limits(query))
        return {};
    if (text.size() > kSnippetTextBytes) {
        std::size_t cut = kSnippetTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text = text.substr(0, cut);
    }
    try {
        Xapian::WritableDatabase empty(std::string(), Xapian::DB_BACKEND_INMEMORY);
        Xapian::Enquire enquire(empty);
        enquire.set_query(parse_full_text_query(std::string(query), nullptr));
        Xapian::MSet mset = enquire.get_mset(0, 0);
        std::string out = mset.snippet(std::string(text), length, Xapian::Stem("english"),
                                       Xapian::MSet::SNIPPET_BACKGROUND_MODEL | Xapian::MSet::SNIPPET_EXHAUSTIVE |
                                           Xapian::MSet::SNIPPET_CJK_NGRAM,
                                       "<b>", "</b>", "...");
        /* Chinese is matched character by character: one bold run per word */
        for (std::size_t at = out.find("</b><b>"); at != std::string::npos; at = out.find("</b><b>", at))
            out.erase(at, 7);
        return out;
    } catch (const Xapian::Error &e) {
        qvx::platform::fs_trace("qvx_se: no snippet: %s", e.get_description().c_str());
        return {};
    } catch (const std::exception &e) {
        qvx::platform::fs_trace("qvx_se: no snippet: %s", e.what());
        return {};
    }
}

} // namespace qvx::se
