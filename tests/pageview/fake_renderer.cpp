/*
 * A stand-in for the page renderer libpgxdll.so, for testing the control
 * without the real one: the nine calls over a tiny page model. A view
 * opens any file that starts with "%PDF" and counts its "/Type /Page"
 * objects; the keys move a current page, keep a page history (marked by
 * "m") and step a zoom between 0.25 and 4. The widget paints the page
 * number in black on white; the End key goes to the last page by itself
 * (with PGX_WM_PAGE_CHANGED to the parent). Every call is noted in a log that tests read
 * through the extra export fake_renderer_log.
 *
 * Built with FAKE_WITHOUT_GET_ZOOM, the library lacks get_zoom: a broken
 * installation.
 */
#include "pgxdll.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct View {
    int pages = 0;
    int page = 1;
    int count_prefix = 0;
    std::vector<int> history;
    int history_pos = -1;
    double zoom = 1.0;
    QPointer<QWidget> widget;
};

std::string call_log;

void note(const std::string &call) { call_log += call + ";"; }

class PageWidget : public QWidget {
public:
    PageWidget(View *view, QWidget *parent) : QWidget(parent), view_(view) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        p.fillRect(QRect(10, 10, 40, 40), Qt::black);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1/%2").arg(view_->page).arg(view_->pages));
    }

    /* End goes to the last page by itself, and says so to the parent. */
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_End)
            return QWidget::keyPressEvent(event);
        view_->page = view_->pages;
        update();
        QEvent changed(static_cast<QEvent::Type>(PGX_WM_PAGE_CHANGED));
        QCoreApplication::sendEvent(parentWidget(), &changed);
    }

private:
    View *view_;
};

int count_pages(const std::string &bytes)
{
    int pages = 0;
    for (const char *pattern : {"/Type /Page", "/Type/Page"}) {
        const std::string needle = pattern;
        for (auto at = bytes.find(needle); at != std::string::npos; at = bytes.find(needle, at + 1))
            if (at + needle.size() >= bytes.size() || bytes[at + needle.size()] != 's')
                ++pages;
    }
    return pages;
}

void go(View *v, int page)
{
    v->page = std::clamp(page, 1, v->pages);
    if (v->widget)
        v->widget->update();
}

} // namespace

extern "C" {

PGX_API int pgx_init(void *)
{
    note("pgx_init");
    return 1;
}

PGX_API pgx_view pgx_new_view(const char *file_name)
{
    note(std::string("pgx_new_view(") + (file_name ? file_name : "null") + ")");
    if (!file_name)
        return nullptr;
    std::ifstream in(file_name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.compare(0, 4, "%PDF") != 0 || count_pages(bytes) == 0)
        return nullptr;
    auto *view = new View;
    view->pages = count_pages(bytes);
    return view;
}

PGX_API void pgx_del_view(pgx_view view)
{
    note("pgx_del_view");
    auto *v = static_cast<View *>(view);
    if (!v)
        return;
    delete v->widget.data();
    delete v;
}

PGX_API void *winopen(void *parent, pgx_view view)
{
    note("winopen");
    if (!parent)
        return nullptr;
    auto *v = static_cast<View *>(view);
    if (!v) {
        auto *label = new QLabel(QStringLiteral("The document could not be opened."), static_cast<QWidget *>(parent));
        label->setAlignment(Qt::AlignCenter);
        label->show();
        return label;
    }
    delete v->widget.data();
    v->widget = new PageWidget(v, static_cast<QWidget *>(parent));
    v->widget->show();
    return v->widget.data();
}

PGX_API int handlekey(pgx_view view, int key)
{
    note("handlekey(" + std::to_string(key) + ")");
    auto *v = static_cast<View *>(view);
    if (!v)
        return 0;
    if (key >= '0' && key <= '9') {
        v->count_prefix = v->count_prefix * 10 + (key - '0');
        return 1;
    }
    const int count = v->count_prefix;
    v->count_prefix = 0;
    switch (key) {
    case 'g':
        go(v, count > 0 ? count : 1);
        return 1;
    case 'G':
        go(v, v->pages);
        return 1;
    case PGX_KEY_PREV:
        go(v, v->page - 1);
        return 1;
    case PGX_KEY_NEXT:
        go(v, v->page + 1);
        return 1;
    case 'B':
        go(v, v->page - 10);
        return 1;
    case 'F':
        go(v, v->page + 10);
        return 1;
    case 'm':
        if (v->history_pos < 0 || v->history[v->history_pos] != v->page) {
            v->history.resize(v->history_pos + 1);
            v->history.push_back(v->page);
            v->history_pos = static_cast<int>(v->history.size()) - 1;
        }
        return 1;
    case 't':
        if (v->history_pos > 0)
            go(v, v->history[--v->history_pos]);
        return 1;
    case 'T':
        if (v->history_pos + 1 < static_cast<int>(v->history.size()))
            go(v, v->history[++v->history_pos]);
        return 1;
    case '+':
        v->zoom = std::min(4.0, v->zoom * 2);
        return 1;
    case '-':
        v->zoom = std::max(0.25, v->zoom / 2);
        return 1;
    case 'W':
    case 'H':
    case 'r':
    case 'l':
    case 'h':
        return 1;
    default:
        return 0;
    }
}

PGX_API int get_page_count(pgx_view view)
{
    auto *v = static_cast<View *>(view);
    return v ? v->pages : 0;
}

PGX_API int get_pageno(pgx_view view)
{
    auto *v = static_cast<View *>(view);
    return v ? v->page : 0;
}

PGX_API int go_to_page(pgx_view view, int page)
{
    note("go_to_page(" + std::to_string(page) + ")");
    auto *v = static_cast<View *>(view);
    if (!v)
        return 0;
    go(v, page);
    return v->page;
}

#ifndef FAKE_WITHOUT_GET_ZOOM
PGX_API double get_zoom(pgx_view view)
{
    auto *v = static_cast<View *>(view);
    return v ? v->zoom : 0;
}
#endif

PGX_API const char *pgx_last_error(void) { return ""; }

/* The calls so far, each followed by ";". */
PGX_API const char *fake_renderer_log(void) { return call_log.c_str(); }

} // extern "C"
