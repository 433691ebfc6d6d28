/*
 * The page renderer libpgxdll.so as the control sees it. The definitions of
 * renderer_calls.h.
 */
#include "renderer_calls.h"

#include <dlfcn.h>

namespace qvx::pgxview {

namespace {

template <class Fn> bool look_up(void *library, const char *name, Fn &fn, std::string *missing)
{
    fn = reinterpret_cast<Fn>(dlsym(library, name));
    // Only the first missing name is kept, since later misses find *missing already non-empty.
    if (!fn && missing && missing->empty())
        *missing = name;
    return fn != nullptr;
}

} // namespace

RendererLoad load_renderer(const std::string &directory, RendererCalls &calls, std::string *missing)
{
    const std::string path = directory + "/" + PGX_LIBRARY_NAME;
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return RendererLoad::kNoLibrary;
    RendererCalls found;
    bool all = true;
    // &= still calls look_up after a failure, so every function pointer is tried.
    all &= look_up(library, "pgx_init", found.pgx_init, missing);
    all &= look_up(library, "pgx_new_view", found.pgx_new_view, missing);
    all &= look_up(library, "pgx_del_view", found.pgx_del_view, missing);
    all &= look_up(library, "winopen", found.winopen, missing);
    all &= look_up(library, "handlekey", found.handlekey, missing);
    all &= look_up(library, "get_page_count", found.get_page_count, missing);
    all &= look_up(library, "get_pageno", found.get_pageno, missing);
    all &= look_up(library, "go_to_page", found.go_to_page, missing);
    all &= look_up(library, "get_zoom", found.get_zoom, missing);
    if (!all)
        return RendererLoad::kMissingFunction;
    // pgx_init runs only once all nine are found, and `calls` is assigned only then; on failure
    // the caller's calls keep their old values.
    found.pgx_init(library);
    calls = found;
    return RendererLoad::kLoaded;
}

} // namespace qvx::pgxview
