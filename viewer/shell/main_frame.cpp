/*
 * Builds the main window around a tabbed QMdiArea of CChildFrame topic windows and routes menu and
 * toolbar commands to the active window's CQVXView. Each new topic window is wired back to the
 * frame. Title changes refresh the open-topic map and the caption, command-state changes refresh
 * Back and Forward, and a view's request for a new window gets a fresh frame. open_topic uses the
 * open-topic map so that a URL already on screen is activated rather than loaded a second time.
 * The settings store is created with the frame and lent to every topic window.
 */
#include "main_frame.h"

#include "child_frame.h"
#include "mru_file.h"
#include "qvx_doc.h"
#include "qvx_view.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>

// The store is created in the initializer list, before any child frame, because every topic window
// is handed a pointer to it.
CMainFrame::CMainFrame(QWidget *parent) : QMainWindow(parent), mru_file_(std::make_unique<qvx::CMruFile>())
{
    setWindowTitle(QStringLiteral("Orkan-VX"));
    mdi_ = new QMdiArea(this);
    mdi_->setViewMode(QMdiArea::TabbedView);
    mdi_->setTabsClosable(true);
    mdi_->setTabsMovable(true);
    mdi_->setDocumentMode(true);
    setCentralWidget(mdi_);
    // Switching tabs changes which view the Back/Forward state and the caption come from, so both
    // are recomputed on every activation. This includes a null activation when the last window
    // closes.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
        update_commands();
        update_caption();
    });
    create_actions();
    // Called only for its side effect: it creates the status bar, so the window has one from the
    // start.
    statusBar();
    resize(1100, 760);
}

CMainFrame::~CMainFrame()
{
    /* The topic windows go first, while the store they point to is still
     * there; the store then saves as it is destroyed. */
    disconnect(mdi_, nullptr, this, nullptr);
    // The workspace is deleted here in the destructor body, ahead of the members. It was
    // disconnected first so that its activation signal cannot call back into a frame that is being
    // torn down.
    delete takeCentralWidget();
}

void CMainFrame::create_actions()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    QMenu *view = menuBar()->addMenu(QStringLiteral("查看(&V)"));
    QToolBar *bar = addToolBar(QStringLiteral("工具栏"));
    bar->setMovable(false);

    auto *new_window = file->addAction(QStringLiteral("新建窗口(&N)"), this, &CMainFrame::on_new_window);
    new_window->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    file->addSeparator();
    file->addAction(QStringLiteral("退出(&X)"), this, &QWidget::close);

    // view_call turns a CQVXView member into a slot that runs it on whichever view is active when
    // the action fires. With no topic window open it does nothing.
    auto view_call = [this](void (CQVXView::*fn)()) {
        return [this, fn] {
            if (CQVXView *v = active_view())
                (v->*fn)();
        };
    };
    back_ = view->addAction(QStringLiteral("后退(&B)"), this, view_call(&CQVXView::go_back));
    back_->setShortcut(QKeySequence::Back);
    forward_ = view->addAction(QStringLiteral("前进(&F)"), this, view_call(&CQVXView::go_forward));
    forward_->setShortcut(QKeySequence::Forward);
    auto *refresh = view->addAction(QStringLiteral("刷新"), this, view_call(&CQVXView::refresh));
    refresh->setShortcut(QKeySequence::Refresh);
    auto *stop = view->addAction(QStringLiteral("停止"), this, view_call(&CQVXView::stop));
    // Home goes through on_home, which opens a window first when none is active.
    auto *home = view->addAction(QStringLiteral("主页(&H)"), this, &CMainFrame::on_home);

    const QStyle *s = style();
    back_->setIcon(s->standardIcon(QStyle::SP_ArrowBack));
    forward_->setIcon(s->standardIcon(QStyle::SP_ArrowForward));
    refresh->setIcon(s->standardIcon(QStyle::SP_BrowserReload));
    stop->setIcon(s->standardIcon(QStyle::SP_BrowserStop));
    home->setIcon(s->standardIcon(QStyle::SP_DirHomeIcon));
    new_window->setIcon(s->standardIcon(QStyle::SP_FileDialogNewFolder));
    bar->addActions({back_, forward_, refresh, stop, home});
    bar->addSeparator();
    bar->addAction(new_window);
    // Run once here so that Back and Forward start disabled, since no window exists yet.
    update_commands();
}

CQVXView *CMainFrame::active_view() const
{
    auto *frame = qobject_cast<CChildFrame *>(mdi_->activeSubWindow());
    return frame ? frame->view() : nullptr;
}

CChildFrame *CMainFrame::new_topic_window()
{
    // Every topic window gets the frame's settings store, where its URL history lives.
    auto *frame = new CChildFrame(mru_file_.get());
    mdi_->addSubWindow(frame);
    CQVXView *view = frame->view();
    connect(view, &CQVXView::topic_changed, this, [this](CQVXView *v) {
        topic_map_update(v, false);
        update_caption();
    });
    connect(view, &CQVXView::command_state_changed, this, &CMainFrame::update_commands);
    // The view passes the address of its result variable. This lambda runs inside the view's emit,
    // so the new view is stored before CQVXView::new_window returns.
    connect(view, &CQVXView::new_window_requested, this,
            [this](CQVXView **out) { *out = new_topic_window()->view(); });
    connect(frame, &CChildFrame::document_closing, this,
            [this](CChildFrame *f) { topic_map_update(f->view(), true); });
    frame->showMaximized();
    mdi_->setActiveSubWindow(frame);
    return frame;
}

bool CMainFrame::open_topic(const QString &url, bool new_window)
{
    if (url.isEmpty())
        return false;
    // The map is searched by value. For each view showing exactly this URL, its window is looked
    // up among the live subwindows, and the first one found is activated with no load.
    for (auto it = open_topics_.cbegin(); it != open_topics_.cend(); ++it) {
        if (it.value() != url)
            continue;
        for (QMdiSubWindow *w : mdi_->subWindowList()) {
            auto *frame = qobject_cast<CChildFrame *>(w);
            if (frame && frame->view() == it.key()) {
                mdi_->setActiveSubWindow(frame);
                return true;
            }
        }
    }
    // With no match, new_window forces a fresh window. Otherwise the active view is reused, and a
    // window is created only when none is active.
    CQVXView *view = new_window ? nullptr : active_view();
    if (!view)
        view = new_topic_window()->view();
    view->navigate(url);
    return true;
}

void CMainFrame::on_new_window()
{
    CChildFrame *frame = new_topic_window();
    frame->view()->navigate(home_url_);
}

void CMainFrame::on_home()
{
    CQVXView *view = active_view();
    if (!view)
        view = new_topic_window()->view();
    view->navigate(home_url_);
}

void CMainFrame::topic_map_update(CQVXView *view, bool remove)
{
    // Removing first and then inserting keeps at most one entry per view, holding the URL its
    // document last reported; with remove set, only the removal happens.
    open_topics_.remove(view);
    if (!remove && view)
        open_topics_.insert(view, view->document()->url());
}

void CMainFrame::update_commands()
{
    CQVXView *v = active_view();
    // With no active view, both actions are disabled.
    back_->setEnabled(v && v->back_enabled());
    forward_->setEnabled(v && v->forward_enabled());
}

void CMainFrame::update_caption()
{
    auto *frame = qobject_cast<CChildFrame *>(mdi_->activeSubWindow());
    QString title = frame ? frame->document()->title() : QString();
    // For example, a document title "Index" gives "Orkan-VX - Index", and an empty title or no
    // window gives just "Orkan-VX".
    setWindowTitle(title.isEmpty() ? QStringLiteral("Orkan-VX") : QStringLiteral("Orkan-VX - ") + title);
}
