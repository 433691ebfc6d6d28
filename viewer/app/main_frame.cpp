/*
 * CMainFrame: making and ending the frame, its windows and the open-topic
 * map, the close rules and the saved window state. The commands are in
 * main_frame_commands.cpp, the language and the skin in
 * main_frame_language.cpp (see main_frame.h).
 */
#include "main_frame.h"

#include "accessible_names.h"
#include "child_frame.h"
#include "command_bars.h"
#include "command_table.h"
#include "companion_link.h"
#include "contents_tree.h"
#include "dock_panes.h"
#include "doc_template.h"
#include "failure_report.h"
#include "frame_ids.h"
#include "index_controller.h"
#include "menu_widgets.h"
#include "mru_file.h"
#include "package_names.h"
#include "resource_text.h"
#include "pane_favor.h"
#include "qvx_doc.h"
#include "quick_search_popup.h"
#include "qvx_view.h"
#include "reading_commands.h"
#include "resource_manager.h"
#include "search_frame.h"
#include "settings_keys.h"
#include "window_placement.h"

#include <app_profile.h>
#include <trace.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>

using namespace qvx::shell;
using qvx::platform::fs_trace;

/* ---------------------------------------------------------------- making and ending */

CMainFrame::CMainFrame() : CMainFrame(nullptr, Options()) { }

// The index controller is made before the windows, so the catalogue builds on the worker pool
// while the rest of the frame is set up.
CMainFrame::CMainFrame(const CDocTemplateList *templates, Options options, QWidget *parent)
    : QMainWindow(parent), templates_(templates), options_(std::move(options)),
      mru_file_(std::make_unique<qvx::CMruFile>())
{
    // Without a catalogue directory, packages are looked for in the program directory.
    if (options_.catalogue_dir.isEmpty())
        options_.catalogue_dir = options_.program_dir;
    setObjectName(QStringLiteral("Orkan Knowledge Base"));
    setWindowTitle(QStringLiteral("Orkan-VX"));
    setAccessibleName(QStringLiteral("Orkan-VX"));
    setDockNestingEnabled(true);

    // The page copy setting is applied before any topic view exists.
    CQVXView::set_page_copy_allowed(mru_file_->page_copy());
    skin_ = stored_skin();
    apply_skin(options_.program_dir, skin_);
    CQVXView::set_dark_pages_default(skin_ == Skin::Dark);

    /* a bare package name in an address is looked for where the catalogue looks */
    qvx::topics::set_package_folders({options_.catalogue_dir.toStdString(), options_.user_package_dir.toStdString()});
    index_ = std::make_unique<IndexController>(this,
                                               CatalogueDirs{options_.catalogue_dir.toStdString(),
                                                             options_.user_package_dir.toStdString(),
                                                             options_.list_dir.toStdString()},
                                               options_.engine);
    // The build's answer arrives as a queued call. It cannot run before the constructor returns to
    // the event loop, so these connections are already in place.
    connect_index();

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("mdi_area"));
    mdi_->setViewMode(QMdiArea::TabbedView);
    mdi_->setTabsClosable(true);
    mdi_->setTabsMovable(true);
    mdi_->setDocumentMode(true);
    mdi_->setActivationOrder(QMdiArea::StackingOrder);
    setCentralWidget(mdi_);
    // This connection exists before commands_ is made, which is why update_commands checks for
    // null.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
        update_commands();
        update_caption();
    });
    // When the MDI area has no tab bar, there is no tab context menu.
    if (auto *tabs = mdi_->findChild<QTabBar *>()) {
        tabs->setContextMenuPolicy(Qt::CustomContextMenu);
        tabs->setAccessibleName(QStringLiteral("documents"));
        connect(tabs, &QWidget::customContextMenuRequested, this, &CMainFrame::show_tab_menu);
    }

    // The command table comes before the command bars, which are built from it.
    commands_ = std::make_unique<CommandTable>(this);
    create_commands();
    new CReadingCommands(this);
    bars_ = std::make_unique<CommandBars>(this, *commands_);
    bars_->set_skin(skin_);
    /* the quick search: a box of its own tool bar, and Ctrl+K */
    CQuickSearch *quick = CQuickSearch::install(this);
    connect(quick, &CQuickSearch::open_topic, this,
            [this](const QString &url, bool new_window) { open_topic(url, new_window); });
    connect(this, &CMainFrame::rebuild_finished, quick, &CQuickSearch::reload);
    // The panes are connected before create(), so any signal create() sends reaches the frame.
    panes_ = std::make_unique<DockPanes>(this, *mru_file_, options_.program_dir);
    connect_panes();
    panes_->create();
    // The saved layout and bar records are applied only after both the panes and the bars exist.
    restore_state();

    // The companion link asks the index controller whether a rebuild runs.
    link_ = std::make_unique<CompanionLink>(options_.mailslot, [this] { return rebuild_running(); });
    connect_companion();
    // relocalise runs last, once every dock, bar and window it retitles exists.
    relocalise();
    resize(1180, 800);
}

CMainFrame::~CMainFrame()
{
    // The link stops first, so no companion request arrives while the frame is coming apart.
    link_->stop();
    /* No pane window is made any more as the docks go. */
    for (int id : kPaneIds)
        disconnect(panes_->dock(id), nullptr, panes_.get(), nullptr);
    /* A rebuild or a catalogue build cannot be stopped: wait for them. */
    index_->stop();
    /* The topic windows go first, while the store they point to is still
     * there; the store then saves as it is destroyed. */
    disconnect(mdi_, nullptr, this, nullptr);
    // Deleting the MDI area destroys every topic and search window. The subwindow activation
    // connection was cut just before, so no update reaches the half-destroyed frame.
    delete takeCentralWidget();
    /* The favorites pane hands its list back as it goes. */
    delete favorites_pane();
    // Saved after the favorites pane handed its list back, so the store holds the final list.
    if (mru_file_)
        mru_file_->save();
}

void CMainFrame::connect_index()
{
    // The check reads the keyword pane's window at each poll, not once.
    index_->set_keyword_pane_check([this] { return pane_window(kPaneIndex) != nullptr; });
    connect(index_.get(), &IndexController::catalogue_loaded, this, &CMainFrame::catalogue_loaded);
    connect(index_.get(), &IndexController::rebuild_finished, this, &CMainFrame::rebuild_finished);
    connect(index_.get(), &IndexController::packages_changed, this, &CMainFrame::update_contents_packages);
    connect(index_.get(), &IndexController::keywords_ready, this, &CMainFrame::reload_keywords);
    connect(index_.get(), &IndexController::search_ready, this, &CMainFrame::full_text_search);
    connect(index_.get(), &IndexController::dialog_made, this, &CMainFrame::track_dialog);
}

void CMainFrame::connect_panes()
{
    connect(panes_.get(), &DockPanes::dialog_made, this, &CMainFrame::track_dialog);
    // A new keyword pane asks for keywords, which may start a rebuild and show the progress
    // dialog.
    connect(panes_.get(), &DockPanes::window_created, this, [this](int id) {
        if (id == kPaneIndex)
            request_keywords();
        if (id == kPaneFavorites)
            refresh_icons();
    });
    connect(panes_.get(), &DockPanes::contents_packages_wanted, this, &CMainFrame::update_contents_packages);
    connect(panes_.get(), &DockPanes::visibility_changed, this, &CMainFrame::update_commands);
    connect(panes_.get(), &DockPanes::open_topic, this,
            [this](const QString &url, bool new_window) { open_topic(url, new_window); });
    connect(panes_.get(), &DockPanes::full_text_search, this, &CMainFrame::full_text_search);
    connect(panes_.get(), &DockPanes::favorites_back, this, &CMainFrame::favorites_back);
}

void CMainFrame::connect_companion()
{
    connect(link_.get(), &CompanionLink::close_requested, this, [this] { request_close(0); });
    connect(link_.get(), &CompanionLink::command_requested, this, &CMainFrame::run_command);
    connect(link_.get(), &CompanionLink::keyword_requested, this, &CMainFrame::keyword_lookup);
    connect(link_.get(), &CompanionLink::search_requested, this, &CMainFrame::full_text_search);
}

// Returns false while link_ does not exist yet.
bool CMainFrame::companion() const { return link_ && link_->active(); }

void CMainFrame::poll_mailslot() { link_->poll(); }

/* ---------------------------------------------------------------- the controllers' faces */

QAction *CMainFrame::command(int id) const { return commands_->action(id); }

void CMainFrame::add_command(int id, std::function<void()> run, std::function<bool()> enabled,
                             std::function<bool()> checked)
{
    commands_->add(id, std::move(run), std::move(enabled), std::move(checked));
}

bool CMainFrame::run_command(int id) { return commands_->run(id); }

// commands_ is null until the constructor reaches create_commands, but signals connected earlier
// can already call this.
void CMainFrame::update_commands()
{
    if (commands_)
        commands_->update();
}

QToolBar *CMainFrame::tool_bar() const { return bars_->tool_bar(); }
QList<int> CMainFrame::tool_bar_buttons() const { return bars_->buttons(); }
void CMainFrame::set_tool_bar_buttons(QList<int> buttons) { bars_->set_buttons(std::move(buttons)); }
QByteArray CMainFrame::command_bars_record() const { return bars_->record(); }
bool CMainFrame::apply_command_bars(const QByteArray &record) { return bars_->apply(record); }

QDockWidget *CMainFrame::pane(int id) const { return panes_->dock(id); }
// Returns null before panes_ exists, since the index controller's keyword check may call this
// early.
QWidget *CMainFrame::pane_window(int id) const { return panes_ ? panes_->window(id) : nullptr; }
CPaneFavor *CMainFrame::favorites_pane() const { return panes_->favorites(); }
void CMainFrame::show_pane(int id) { panes_->show(id); }
QByteArray CMainFrame::layout_record() const { return panes_->layout_record(); }
bool CMainFrame::apply_layout(const QByteArray &record) { return panes_->apply_layout(record); }
QByteArray CMainFrame::initial_layout() const { return panes_->initial_layout(); }
bool CMainFrame::auto_hide() const { return panes_->auto_hide(); }
bool CMainFrame::keyword_hits(const QList<IndexHit> &hits) { return panes_->show_hits(hits); }
void CMainFrame::keyword_lookup(const QString &text) { panes_->look_up_keyword(text); }

Catalogue *CMainFrame::catalogue() const { return index_->catalogue(); }
bool CMainFrame::rebuild_running() const { return index_->rebuild_running(); }
QWidget *CMainFrame::progress_dialog() const { return index_->progress_dialog(); }
void CMainFrame::poll_rebuild() { index_->poll_rebuild(); }
void CMainFrame::request_keywords() { index_->request_keywords(); }

// Nothing happens until a catalogue exists; the names and paths are moved out of the controller's
// fresh copy.
void CMainFrame::update_contents_packages()
{
    if (!index_->catalogue())
        return;
    std::vector<qvx::contents::ContentsPackage> packages;
    for (CataloguedPackage &p : index_->packages())
        packages.push_back({std::move(p.name), std::move(p.path)});
    panes_->set_contents_packages(std::move(packages));
}

// Only the paths go to the keyword pane, and only once both its window and the catalogue exist.
void CMainFrame::reload_keywords()
{
    if (!pane_window(kPaneIndex) || !index_->catalogue())
        return;
    std::vector<std::string> paths;
    for (const CataloguedPackage &p : index_->packages())
        paths.push_back(p.path);
    panes_->refill_keywords(paths);
}

bool CMainFrame::favorites_back(const qvx::FavoriteList &list)
{
    mru_file_->replace_favorites(list);
    // The list replaces the stored one; the background save reports kStrFavoritesNotSaved if it
    // fails.
    return mru_file_->save_in_background(res_string(kStrFavoritesNotSaved));
}

bool CMainFrame::full_text_search(const QString &text)
{
    if (text.isEmpty())
        return false;
    // A delayed search returns through search_ready, which is connected to this method, so the
    // second call runs it.
    if (!index_->admit_search(text))
        return false;
    activate_or_open(true);
    if (CQVXViewSearch *s = active_search_view()) {
        s->search(text);
        // The per-page count is set after the search starts, from the stored setting.
        s->set_per_page(mru_file_->results_per_page());
    }
    return true;
}

/* ---------------------------------------------------------------- windows */
CChildFrame *CMainFrame::new_topic_window()
{
    // The child frame keeps a pointer to the store, which is why the destructor deletes the
    // windows before saving the store.
    auto *frame = new CChildFrame(mru_file_.get());
    mdi_->addSubWindow(frame);
    CQVXView *view = frame->view();
    view->set_text_size(text_size_);
    connect(view, &CQVXView::link_hovered, this, [this](const QString &url) {
        if (url.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(url);
    });
    connect(view, &CQVXView::full_text_search, this, [this](const QString &text) { full_text_search(text); });
    connect(view, &CQVXView::topic_changed, this, [this](CQVXView *v) {
        topic_map_update(v, false);
        update_caption();
    });
    connect(view, &CQVXView::command_state_changed, this, &CMainFrame::update_commands);
    // The view reads *out right after emitting, so the new window's view must be filled in during
    // the signal.
    connect(view, &CQVXView::new_window_requested, this, [this](CQVXView **out) { *out = new_topic_window()->view(); });
    // A closing document drops its entry from the open-topic map.
    connect(frame, &CChildFrame::document_closing, this, [this](CChildFrame *f) { topic_map_update(f->view(), true); });
    connect(frame->document(), &CQVXDoc::title_changed, this, &CMainFrame::update_caption);
    frame->showMaximized();
    mdi_->setActiveSubWindow(frame);
    qvx::res::name_controls(frame);
    return frame;
}

CSearchFrame *CMainFrame::new_search_window()
{
    auto *frame = new CSearchFrame();
    CQVXViewSearch *view = frame->view();
    // Every search window shares the frame's search history.
    view->set_history(search_history_);
    connect(view, &CQVXViewSearch::full_text_search, this, &CMainFrame::full_text_search);
    connect(view, &CQVXViewSearch::add_result_to_favorites, this, &CMainFrame::add_result_to_favorites);
    if (CQuickSearch *quick = findChild<CQuickSearch *>())
        connect(view, &CQVXViewSearch::quick_search_requested, quick, &CQuickSearch::activate);
    // The highlighting goes to the view that open_topic left active, and only when the store's
    // highlight option is on.
    connect(view, &CQVXViewSearch::open_topic, this, [this, view](const QString &url, bool new_window) {
        open_topic(url, new_window);
        if (CQVXView *topic = active_view(); topic && mru_file_->highlight_search_words())
            topic->highlight_words(view->highlight_words(), url);
    });
    mdi_->addSubWindow(frame);
    frame->showMaximized();
    mdi_->setActiveSubWindow(frame);
    qvx::res::name_controls(frame);
    return frame;
}

CQVXView *CMainFrame::active_view() const
{
    // Null when no window is active or the active one is a search window.
    auto *frame = qobject_cast<CChildFrame *>(mdi_->activeSubWindow());
    return frame ? frame->view() : nullptr;
}

CQVXViewSearch *CMainFrame::active_search_view() const
{
    auto *frame = qobject_cast<CSearchFrame *>(mdi_->activeSubWindow());
    return frame ? frame->view() : nullptr;
}

QList<QMdiSubWindow *> CMainFrame::windows_in_z_order() const
{
    // StackingOrder lists the bottom window first. Stacking [A, B, C] with B active gives [C, B,
    // A] after the reverse, then [B, C, A].
    QList<QMdiSubWindow *> list = mdi_->subWindowList(QMdiArea::StackingOrder);
    std::reverse(list.begin(), list.end());
    if (QMdiSubWindow *active = mdi_->activeSubWindow(); active && list.removeOne(active))
        list.prepend(active);
    return list;
}

QString CMainFrame::document_title(QMdiSubWindow *window)
{
    if (auto *topic = qobject_cast<CChildFrame *>(window))
        return topic->document()->title().isEmpty() ? topic->windowTitle() : topic->document()->title();
    return window ? window->windowTitle() : QString();
}

void CMainFrame::activate_or_open(bool search)
{
    // The first match in z-order wins, so the most recently used window of that kind is reused.
    for (QMdiSubWindow *w : windows_in_z_order()) {
        const bool match = search ? qobject_cast<CSearchFrame *>(w) != nullptr
                                  : qobject_cast<CChildFrame *>(w) != nullptr;
        if (match) {
            mdi_->setActiveSubWindow(w);
            if (!w->isAncestorOf(QApplication::focusWidget())) /* it was active already */
                w->widget()->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
    // With no matching window, a new one comes from the document template, or directly when no
    // template exists.
    if (CDocTemplate *t = templates_
            ? templates_->FindDocTemplate(search ? QStringLiteral("Search") : QStringLiteral("QVX"))
            : nullptr)
        t->open_document();
    else if (search)
        new_search_window();
    else
        new_topic_window();
}

void CMainFrame::on_new_window()
{
    if (CDocTemplate *t = templates_ ? templates_->FindDocTemplate(QStringLiteral("QVX")) : nullptr)
        t->open_document();
    else
        new_topic_window();
    if (CQVXView *v = active_view())
        v->navigate(home_url_);
}

void CMainFrame::on_home()
{
    if (mru_file_->reuse_window())
        activate_or_open(false);
    else
        on_new_window();
    if (CQVXView *v = active_view())
        v->navigate(home_url_);
}

bool CMainFrame::open_topic(const QString &address, bool new_window)
{
    // Every way of opening a topic passes through this, so the map compares a single address form.
    const QString url = qvx::topics::catalogue_address(address); /* one form for every road */
    if (url.isEmpty())
        return false;
    for (auto it = open_topics_.cbegin(); it != open_topics_.cend(); ++it) {
        if (it.value() != url)
            continue;
        // A view in the map that is not found among the subwindows is skipped.
        for (QMdiSubWindow *w : mdi_->subWindowList()) {
            auto *frame = qobject_cast<CChildFrame *>(w);
            if (frame && frame->view() == it.key()) {
                mdi_->setActiveSubWindow(frame);
                return true;
            }
        }
    }
    // A new window is opened when windows are not reused or one is asked for; otherwise the last
    // topic window is reused.
    if (!mru_file_->reuse_window() || new_window) {
        if (CDocTemplate *t = templates_ ? templates_->FindDocTemplate(QStringLiteral("QVX")) : nullptr)
            t->open_document();
        else
            new_topic_window();
    } else {
        activate_or_open(false);
    }
    if (CQVXView *v = active_view())
        v->navigate(url);
    return true;
}

void CMainFrame::topic_map_update(CQVXView *view, bool closing)
{
    if (!view)
        return;
    // Removing first keeps at most one entry per view; a closing view is only removed.
    open_topics_.remove(view);
    if (!closing)
        open_topics_.insert(view, view->document()->url());
}

void CMainFrame::activate_by_title(const QString &title)
{
    // Only the first window with that title is activated.
    for (QMdiSubWindow *w : mdi_->subWindowList())
        if (document_title(w) == title) {
            mdi_->setActiveSubWindow(w);
            return;
        }
}

// Each title closes at most one window. With ["A", "A"] and two windows titled A, both close; a
// pass that matches nothing ends the loop.
void CMainFrame::close_by_titles(QStringList titles)
{
    bool closed_one = true;
    while (closed_one && !titles.isEmpty()) {
        closed_one = false;
        for (QMdiSubWindow *w : mdi_->subWindowList()) {
            const qsizetype at = titles.indexOf(document_title(w));
            if (at < 0)
                continue;
            titles.removeAt(at);
            w->close();
            closed_one = true;
            break; /* start again from the first window */
        }
    }
}

void CMainFrame::close_all_but_active()
{
    QMdiSubWindow *active = mdi_->activeSubWindow();
    for (QMdiSubWindow *w : windows_in_z_order())
        if (w != active)
            w->close();
}

void CMainFrame::show_tab_menu(const QPoint &pos)
{
    auto *tabs = qobject_cast<QTabBar *>(sender());
    if (!tabs)
        return;
    const int index = tabs->tabAt(pos);
    if (index < 0)
        return;
    const QList<QMdiSubWindow *> list = mdi_->subWindowList(QMdiArea::CreationOrder);
    // The clicked tab's window is activated first, so the menu's commands act on it.
    if (index < list.size() && list[index] != mdi_->activeSubWindow())
        mdi_->setActiveSubWindow(list[index]);
    CMenu menu;
    // Without the tab menu resource, no menu is shown.
    if (!GetResourceManager()->LoadMenu(menu, kMenuTab) || menu.items().empty())
        return;
    QMenu popup(this);
    popup.setObjectName(QStringLiteral("menu_158"));
    qvx::res::fill_menu(&popup, menu.items()[0].children);
    // The menu's actions are swapped for the command table's own, so choosing one runs the
    // command.
    commands_->replace_menu_actions(&popup);
    // Enabled and checked states are brought up to date before the menu opens.
    update_commands();
    popup.exec(tabs->mapToGlobal(pos));
}

void CMainFrame::update_caption()
{
    const QString title = document_title(mdi_->activeSubWindow());
    setWindowTitle(title.isEmpty() ? QStringLiteral("Orkan-VX") : QStringLiteral("Orkan-VX - ") + title);
}

/* ---------------------------------------------------------------- close rules and the saved state */

void CMainFrame::restore_state()
{
    // A missing record leaves the first layout from create(); a refused one is traced and also
    // leaves it.
    if (auto record = qvx::profile::binary(qvx::settings::standard_layout_section(), QStringLiteral("Layout"))) {
        if (!apply_layout(*record))
            fs_trace("%s", "StandardLayout does not hold exactly the four panes of this version: ignored");
    }
    if (auto record = qvx::profile::binary(qvx::settings::command_bars_section(), QStringLiteral("Bars"))) {
        if (!apply_command_bars(*record))
            fs_trace("%s", "CommandBars2 is damaged or foreign: the default tool bar and shortcuts are used");
    }
}

void CMainFrame::save_state()
{
    // Auto-hide and full screen are left first, so the saved layout is the normal one.
    if (panes_->auto_hide())
        toggle_auto_hide();
    if (full_screen_)
        toggle_full_screen();
    // Each write is attempted even after an earlier one fails; any failure leads to one report.
    bool ok = qvx::profile::write_binary(qvx::settings::standard_layout_section(), QStringLiteral("Layout"),
                                        layout_record());
    ok = qvx::profile::write_binary(qvx::settings::command_bars_section(), QStringLiteral("Bars"),
                                   command_bars_record()) &&
        ok;
    ok = qvx::profile::write_binary(qvx::settings::state_section(), qvx::settings::position_value(),
                                   WindowPlacement::of(this).encode()) &&
        ok;
    ok = qvx::profile::set_language(language_) && ok;
    if (!ok)
        qvx::report::failure(res_string(kStrWindowStateNotSaved));
}

void CMainFrame::request_close(int marker)
{
    // close_marker_ holds only during close(), which calls closeEvent before it returns.
    close_marker_ = marker == kCloseMarker;
    close();
    close_marker_ = false;
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // In companion mode the link may choose to hide the frame; the close is then ignored and
    // nothing is saved.
    if (link_ && link_->hides_on_close(close_marker_, isVisible())) {
        hide();
        event->ignore();
        return;
    }
    // A second close after the state was saved is accepted without saving again.
    if (really_closing_) {
        event->accept();
        return;
    }
    save_state();
    really_closing_ = true;
    event->accept();
    QMainWindow::closeEvent(event);
    // main() quits the application on this signal through a queued connection.
    emit closed();
}
