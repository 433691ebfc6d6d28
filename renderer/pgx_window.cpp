/*
 * CPgxWindow: puts the page column, the outline panel and the find bar
 * together and passes the view's page changes on to the parent widget.
 */
#include "pgx_window.h"

#include "find_bar.h"
#include "page_area.h"
#include "pgx_view.h"

#include "pgxdll.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPdfBookmarkModel>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

// The outline panel (only when the document has one) and the page column share a splitter; the
// column holds the page area with the find bar hidden below it.
CPgxWindow::CPgxWindow(QWidget *parent, CPgxView &view) : QWidget(parent), view_(view)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter_);

    /* The outline, when the document has one. */
    bookmarks_ = new QPdfBookmarkModel(this);
    bookmarks_->setDocument(&view_.document());
    // The outline panel is created only when the bookmark model has at least one row.
    if (bookmarks_->rowCount() > 0) {
        outline_ = new QTreeView(splitter_);
        outline_->setObjectName(QStringLiteral("pgx_outline"));
        outline_->setModel(bookmarks_);
        outline_->setHeaderHidden(true);
        outline_->setFocusPolicy(Qt::ClickFocus);
        outline_->setUniformRowHeights(true);
        outline_->expandToDepth(0);
        connect(outline_, &QTreeView::activated, this, &CPgxWindow::outline_clicked);
        connect(outline_, &QTreeView::clicked, this, &CPgxWindow::outline_clicked);
        splitter_->addWidget(outline_);
    }

    auto *pages = new QWidget(splitter_);
    auto *column = new QVBoxLayout(pages);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    area_ = new CPgxPageArea(*this, view_);
    column->addWidget(area_, 1);
    find_ = new CPgxFindBar(pages);
    find_->hide();
    column->addWidget(find_);
    splitter_->addWidget(pages);
    // The stretch goes to the last widget, the page column, so it takes the extra width whether or
    // not an outline exists.
    splitter_->setStretchFactor(splitter_->count() - 1, 1);
    if (outline_)
        splitter_->setSizes({200, 800});
    // Focus given to the window moves on to the page area, which receives the keys.
    setFocusProxy(area_);

    // scroll tells the area to bring the page's top into view; by_self tells the parent. A
    // scrolled_to_page change therefore notifies the parent without moving the view.
    connect(&view_, &CPgxView::page_changed, this, [this](int page, bool by_self, bool scroll) {
        if (scroll)
            area_->scroll_to_page(page);
        if (by_self)
            notify_page_changed();
    });
    connect(&view_, &CPgxView::layout_changed, area_, &CPgxPageArea::relayout);
    connect(&view_, &CPgxView::help_changed, area_, [this] { area_->viewport()->update(); });
    connect(find_, &CPgxFindBar::find, area_, &CPgxPageArea::find);
    connect(find_, &CPgxFindBar::closed, this, &CPgxWindow::hide_find);
    connect(area_, &CPgxPageArea::find_outcome, find_, &CPgxFindBar::set_outcome);
    connect(area_, &CPgxPageArea::find_finished, this, [this] { emit find_finished(match_page()); });

    // The view is attached only after the signals are connected, and the area then starts at the
    // view's current page.
    view_.attach(this);
    area_->scroll_to_page(view_.page());
}

CPgxWindow::~CPgxWindow() = default;

// The event is sent synchronously; nothing is sent when the window has no parent.
void CPgxWindow::notify_page_changed()
{
    if (QWidget *parent = parentWidget()) {
        QEvent event(static_cast<QEvent::Type>(PGX_WM_PAGE_CHANGED));
        QCoreApplication::sendEvent(parent, &event);
    }
}

// The bookmark's page counts from 0. The place before and after the jump are both marked, so
// history back returns to where the reader was.
void CPgxWindow::outline_clicked(const QModelIndex &index)
{
    QVariant page = bookmarks_->data(index, static_cast<int>(QPdfBookmarkModel::Role::Page));
    if (!page.isValid())
        return;
    view_.mark();
    view_.go_to_page(page.toInt() + 1, true);
    view_.mark();
}

void CPgxWindow::show_find()
{
    find_->show();
    find_->focus_text();
}

void CPgxWindow::hide_find()
{
    find_->hide();
    area_->clear_match();
    area_->setFocus();
}

// The last find's text takes precedence over the text in the bar; when both are empty, the find
// bar opens instead.
void CPgxWindow::find_again(bool forward)
{
    if (area_->match_text().isEmpty() && find_->text().isEmpty()) {
        show_find();
        return;
    }
    area_->find(area_->match_text().isEmpty() ? find_->text() : area_->match_text(), forward);
}

// Each press closes only one thing, in this order: the help overlay, the selection, then the find
// bar.
void CPgxWindow::escape()
{
    if (view_.help_shown())
        view_.set_help_shown(false);
    else if (area_->drop_selection())
        return;
    else if (!find_->isHidden())
        hide_find();
}

void CPgxWindow::toggle_outline()
{
    if (outline_)
        outline_->setVisible(!outline_->isVisible());
}

int CPgxWindow::page() const { return view_.page(); }
double CPgxWindow::zoom() const { return view_.zoom(); }
int CPgxWindow::quarter_turns() const { return view_.quarter_turns(); }
int CPgxWindow::fit_mode() const { return static_cast<int>(view_.fit()); }
bool CPgxWindow::help_shown() const { return view_.help_shown(); }
bool CPgxWindow::outline_shown() const { return outline_ && !outline_->isHidden(); }
bool CPgxWindow::find_shown() const { return !find_->isHidden(); }
int CPgxWindow::match_page() const { return area_->match().page + 1; }
QString CPgxWindow::selected_text() const { return area_->selected_text(); }
int CPgxWindow::pages_shown() const { return area_->pages_shown(); }
