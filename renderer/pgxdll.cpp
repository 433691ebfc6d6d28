/*
 * The exported calls of libpgxdll.so (pgxdll.h). Each one catches every
 * exception: none leaves the library.
 */
#include "pgxdll.h"

#include "pgx_view.h"
#include "pgx_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QString>

#include <string>

namespace {

// Each calling thread has its own copy, so pgx_last_error reports the outcome of the last
// pgx_new_view made on that same thread; the returned pointer stays valid only until this thread's
// string is assigned again.
thread_local std::string last_error;

CPgxView *view_of(pgx_view view) { return static_cast<CPgxView *>(view); }

} // namespace

extern "C" {

PGX_API int pgx_init(void *) { return 1; }

PGX_API pgx_view pgx_new_view(const char *file_name)
{
    try {
        if (!file_name) {
            last_error = "No file name was given.";
            return nullptr;
        }
        QString error;
        // The name is decoded with the local 8-bit encoding; a null view from open comes with its
        // reason in `error`, which becomes this thread's last_error.
        std::unique_ptr<CPgxView> view = CPgxView::open(QString::fromLocal8Bit(file_name), error);
        if (!view) {
            last_error = error.toStdString();
            return nullptr;
        }
        last_error.clear();
        // Ownership passes to the caller here; the handle must be freed with pgx_del_view.
        return view.release();
    } catch (...) {
        // Any exception from opening ends here and is reported with this one fixed message,
        // whatever its kind.
        last_error = "Out of memory while opening the document.";
        return nullptr;
    }
}

PGX_API void pgx_del_view(pgx_view view)
{
    try {
        delete view_of(view);
    } catch (...) {
    }
}

PGX_API void *winopen(void *parent, pgx_view view)
{
    try {
        auto *parent_widget = static_cast<QWidget *>(parent);
        if (!parent_widget)
            return nullptr;
        QWidget *window;
        if (view)
            window = new CPgxWindow(parent_widget, *view_of(view));
        else {
            /* No document: the widget says so instead of showing pages. */
            QString text = QCoreApplication::translate("pgxdll", "This page document cannot be shown.");
            // last_error is cleared by a successful pgx_new_view, so the label shows a reason only
            // when the last open on this thread failed.
            if (!last_error.empty())
                text += QLatin1Char('\n') + QString::fromStdString(last_error);
            auto *label = new QLabel(text, parent_widget);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            label->setObjectName(QStringLiteral("pgx_no_document"));
            window = label;
        }
        window->show();
        return window;
    } catch (...) {
        return nullptr;
    }
}

PGX_API int handlekey(pgx_view view, int key)
{
    try {
        // Gives 1 only when the handle is non-null and handle_key reports true; a null handle or
        // any exception gives 0.
        return view && view_of(view)->handle_key(key, false) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// These getters have no try block; a null handle gives 0, or 0.0 for the zoom.
PGX_API int get_page_count(pgx_view view) { return view ? view_of(view)->page_count() : 0; }

PGX_API int get_pageno(pgx_view view) { return view ? view_of(view)->page() : 0; }

PGX_API int go_to_page(pgx_view view, int page)
{
    try {
        if (!view)
            return 0;
        view_of(view)->go_to_page(page, false);
        // The page is read back from the view after the move rather than echoing the argument.
        return view_of(view)->page();
    } catch (...) {
        return 0;
    }
}

PGX_API double get_zoom(pgx_view view) { return view ? view_of(view)->zoom() : 0.0; }

PGX_API const char *pgx_last_error(void) { return last_error.c_str(); }

} // extern "C"
