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

CPgxWindow::CPgxWindow(QWidget *parent, CPgxView &view) : QWidget(parent), m_view(view)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(m_splitter);

    /* The outline, when the document has one. */
    m_bookmarks = new QPdfBookmarkModel(this);
    m_bookmarks->setDocument(&m_view.document());
    if (m_bookmarks->rowCount() > 0) {
        m_outline = new QTreeView(m_splitter);
        m_outline->setObjectName(QStringLiteral("pgx_outline"));
        m_outline->setModel(m_bookmarks);
        m_outline->setHeaderHidden(true);
        m_outline->setFocusPolicy(Qt::ClickFocus);
        m_outline->setUniformRowHeights(true);
        m_outline->expandToDepth(0);
        connect(m_outline, &QTreeView::activated, this, &CPgxWindow::outline_clicked);
        connect(m_outline, &QTreeView::clicked, this, &CPgxWindow::outline_clicked);
        m_splitter->addWidget(m_outline);
    }

    auto *pages = new QWidget(m_splitter);
    auto *column = new QVBoxLayout(pages);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_area = new CPgxPageArea(*this, m_view);
    column->addWidget(m_area, 1);
    m_find = new CPgxFindBar(pages);
    m_find->hide();
    column->addWidget(m_find);
    m_splitter->addWidget(pages);
    m_splitter->setStretchFactor(m_splitter->count() - 1, 1);
    if (m_outline)
        m_splitter->setSizes({200, 800});
    setFocusProxy(m_area);

    connect(&m_view, &CPgxView::page_changed, this, [this](int page, bool by_self, bool scroll) {
        if (scroll)
            m_area->scroll_to_page(page);
        if (by_self)
            notify_page_changed();
    });
    connect(&m_view, &CPgxView::layout_changed, m_area, &CPgxPageArea::relayout);
    connect(&m_view, &CPgxView::help_changed, m_area, [this] { m_area->viewport()->update(); });
    connect(m_find, &CPgxFindBar::find, m_area, &CPgxPageArea::find);
    connect(m_find, &CPgxFindBar::closed, this, &CPgxWindow::hide_find);
    connect(m_area, &CPgxPageArea::find_outcome, m_find, &CPgxFindBar::set_outcome);
    connect(m_area, &CPgxPageArea::find_finished, this, [this] { emit findFinished(match_page()); });

    m_view.attach(this);
    m_area->scroll_to_page(m_view.page());
}

CPgxWindow::~CPgxWindow() = default;

void CPgxWindow::notify_page_changed()
{
    if (QWidget *parent = parentWidget()) {
        QEvent event(static_cast<QEvent::Type>(PGX_WM_PAGE_CHANGED));
        QCoreApplication::sendEvent(parent, &event);
    }
}

void CPgxWindow::outline_clicked(const QModelIndex &index)
{
    QVariant page = m_bookmarks->data(index, static_cast<int>(QPdfBookmarkModel::Role::Page));
    if (!page.isValid())
        return;
    m_view.mark();
    m_view.go_to_page(page.toInt() + 1, true);
    m_view.mark();
}

void CPgxWindow::show_find()
{
    m_find->show();
    m_find->focus_text();
}

void CPgxWindow::hide_find()
{
    m_find->hide();
    m_area->clear_match();
    m_area->setFocus();
}

void CPgxWindow::find_again(bool forward)
{
    if (m_area->match_text().isEmpty() && m_find->text().isEmpty()) {
        show_find();
        return;
    }
    m_area->find(m_area->match_text().isEmpty() ? m_find->text() : m_area->match_text(), forward);
}

void CPgxWindow::escape()
{
    if (m_view.help_shown())
        m_view.set_help_shown(false);
    else if (m_area->drop_selection())
        return;
    else if (!m_find->isHidden())
        hide_find();
}

void CPgxWindow::toggle_outline()
{
    if (m_outline)
        m_outline->setVisible(!m_outline->isVisible());
}

int CPgxWindow::page() const { return m_view.page(); }
double CPgxWindow::zoom() const { return m_view.zoom(); }
int CPgxWindow::quarter_turns() const { return m_view.quarter_turns(); }
int CPgxWindow::fit_mode() const { return static_cast<int>(m_view.fit()); }
bool CPgxWindow::help_shown() const { return m_view.help_shown(); }
bool CPgxWindow::outline_shown() const { return m_outline && !m_outline->isHidden(); }
bool CPgxWindow::find_shown() const { return !m_find->isHidden(); }
int CPgxWindow::match_page() const { return m_area->match().page + 1; }
QString CPgxWindow::selected_text() const { return m_area->selected_text(); }
int CPgxWindow::pages_shown() const { return m_area->pages_shown(); }
