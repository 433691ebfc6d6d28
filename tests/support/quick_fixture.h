/*
 * Two small documentation sets for the quick search's tests: "pydemo"
 * (Python-like names that lead to anchors, a page that says "splice" more
 * often than another) and "cppdemo" (C++ names, containers that all have
 * push_back, and a Chinese chapter). Each keyword shows one tier of the
 * ranking for the query "join", "push_back", "unqiue_ptr", "vectr" or "网络".
 */
#ifndef QVX_TESTS_SUPPORT_QUICK_FIXTURE_H
#define QVX_TESTS_SUPPORT_QUICK_FIXTURE_H

#include "package_builder.h"

#include <string>

namespace qvx::test {

inline std::string quick_page(const std::string &title, const std::string &body)
{
    return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body + "</body></html>";
}

inline PackageFiles pydemo_files()
{
    return {
        {"/library/os.path.html",
         quick_page("os.path", "<p>Common pathname manipulations. os.path.join joins one or more paths.</p>")},
        {"/library/os.path.html.meta",
         "Title:os.path - Common pathname manipulations\nLevel:1\n"
         "Anchors:os.path.join#os.path.join;os.path.split#os.path.split\n"},
        {"/library/stdtypes.html",
         quick_page("Built-in Types", "<p>str.join returns a string. Text sequences. One splice here.</p>")},
        {"/library/stdtypes.html.meta",
         "Title:Built-in Types\nLevel:1\nAnchors:str.join#str.join;str.split#str.split\n"},
        {"/library/threading.html",
         quick_page("threading", "<p>Thread objects; Thread.join waits until the thread ends.</p>")},
        {"/library/threading.html.meta",
         "Title:threading - Thread-based parallelism\nLevel:1\nAnchors:threading.Thread.join#threading.Thread.join\n"},
        {"/glossary/join.html", quick_page("join", "<p>To join is to put together.</p>")},
        {"/glossary/join.html.meta", "Title:join (glossary)\nKeywords:join;joinery\n"},
        {"/howto/splice.html",
         quick_page("Splicing", "<p>splice splice splice: a splice joins two lists; splice again.</p>")},
        {"/howto/splice.html.meta", "Title:Splicing howto\nKeywords:adjoining lists\n"},
    };
}

inline PackageFiles cppdemo_files()
{
    return {
        {"/memory/unique_ptr.html", quick_page("std::unique_ptr", "<p>Owns an object alone. Moves, never copies.</p>")},
        {"/memory/unique_ptr.html.meta", "Title:std::unique_ptr\nKeywords:std::unique_ptr;std::unique_ptr::get\n"},
        {"/container/vector.html", quick_page("std::vector", "<p>A sequence container; push_back appends.</p>")},
        {"/container/vector.html.meta", "Title:std::vector\nKeywords:std::vector;std::vector::push_back\n"},
        {"/container/deque.html", quick_page("std::deque", "<p>A double-ended queue.</p>")},
        {"/container/deque.html.meta", "Title:std::deque\nKeywords:std::deque::push_back;std::deque\n"},
        {"/net/ch05.html", quick_page("第 5 章 网络设置", "<p>本章介绍网络的设置。网络接口与路由。</p>")},
        {"/net/ch05.html.meta", "Title:第 5 章 网络设置\nKeywords:网络接口\n"},
        {"/net/web.html", quick_page("网页", "<p>网上的页面。</p>")},
        {"/net/web.html.meta", "Title:网上络页\n"},
    };
}

} // namespace qvx::test

#endif
