/*
 * The page renderer libpgxdll.so as the control sees it: the nine calls it
 * looks up by name, loaded once from the control's own directory for the
 * rest of the process.
 */
#ifndef QVX_PGXVIEW_RENDERER_CALLS_H
#define QVX_PGXVIEW_RENDERER_CALLS_H

#include "pgxdll.h"

#include <string>

namespace qvx::pgxview {

struct RendererCalls {
    int (*pgx_init)(void *module) = nullptr;
    pgx_view (*pgx_new_view)(const char *file_name) = nullptr;
    void (*pgx_del_view)(pgx_view view) = nullptr;
    void *(*winopen)(void *parent, pgx_view view) = nullptr;
    int (*handlekey)(pgx_view view, int key) = nullptr;
    int (*get_page_count)(pgx_view view) = nullptr;
    int (*get_pageno)(pgx_view view) = nullptr;
    int (*go_to_page)(pgx_view view, int page) = nullptr;
    double (*get_zoom)(pgx_view view) = nullptr;
};

enum class RendererLoad {
    kLoaded,
    kNoLibrary,       /* the file is missing or cannot be loaded */
    kMissingFunction, /* one of the nine calls is not exported */
};

/* Loads `directory`/libpgxdll.so and looks the nine calls up; on kLoaded
 * also calls pgx_init with the library's handle. *missing names the first
 * call not found. The library stays loaded. */
RendererLoad load_renderer(const std::string &directory, RendererCalls &calls, std::string *missing = nullptr);

/* The calls of the renderer loaded when this library was; every pointer is
 * set once the library loaded (the exports refuse to work otherwise). */
const RendererCalls &renderer();
bool renderer_loaded();

} // namespace qvx::pgxview

#endif
