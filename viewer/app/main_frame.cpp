#include "main_frame.h"

#include "accessible_names.h"
#include "child_frame.h"
#include "command_channel.h"
#include "command_icons.h"
#include "command_line.h"
#include "customize_dialog.h"
#include "dialog_widgets.h"
#include "dlg_content.h"
#include "dlg_index.h"
#include "dlg_import.h"
#include "doc_template.h"
#include "frame_ids.h"
#include "index_maintenance.h"
#include "menu_widgets.h"
#include "mru_file.h"
#include "pane_result.h"
#include "pane_favor.h"
#include "qvx_doc.h"
#include "qvx_view.h"
#include "resource_manager.h"
#include "resource_text.h"
#include "quick_search_popup.h"
#include "search_frame.h"
#include "settings_keys.h"
#include "small_dialogs.h"
#include "topic_strings.h"
#include "user_data.h"
#include "window_placement.h"

#include <app_profile.h>
#include <mailslot.h>
#include <trace.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDataStream>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace qvx::shell;
using qvx::platform::fs_trace;

namespace {

constexpr quint32 kLayoutMagic = 0x514c5931;      /* "QLY1" */
constexpr quint32 kCommandBarsMagic = 0x51434231; /* "QCB1" */

/* The 12 commands of tool bar 128 and the 8 more that have icons. */
constexpr int kToolCommands[] = {32794, 32795, 32812, 32806, 32803, 32772, 32800, 32801, 32807, 32808, 32869, 57664};
constexpr int kMoreToolCommands[] = {32856, 57600, 32818, 57650, 57651, 32855, 32871, 32782};

/* A support address and a site that reach nobody until the settings name
 * real ones (OPTION: SUPPORT_MAIL, SUPPORT_SITE). */
constexpr char kDefaultSupportMail[] = "support@orkan-vx.example";
constexpr char kDefaultSupportSite[] = "https://orkan-vx.example/";

QString option_text(const char *name, const char *fallback)
{
    qvx::platform::RegistryKey key(qvx::settings::programKey() + u'\\' + qvx::settings::optionSubkey());
    const QString value = key.value(QLatin1String(name)).toString().trimmed();
    return value.isEmpty() || value.size() > 255 ? QString::fromUtf8(fallback) : value;
}

QString pane_object_name(int id) { return QStringLiteral("pane_%1").arg(id); }

unsigned pane_title_string(int id)
{
    switch (id) {
    case kPaneContents:
        return kCmdContentsPane;
    case kPaneIndex:
        return kCmdIndexPane;
    case kPaneFavorites:
        return kCmdFavoritesPane;
    default:
        return kCmdResultsPane;
    }
}

} // namespace

CMainFrame::CMainFrame() : CMainFrame(nullptr, Options()) { }

CMainFrame::CMainFrame(const CDocTemplateList *templates, Options options, QWidget *parent)
    : QMainWindow(parent), templates_(templates), options_(std::move(options)),
      mru_file_(std::make_unique<qvx::CMruFile>())
{
    if (options_.catalogue_dir.isEmpty())
        options_.catalogue_dir = options_.program_dir;
    setObjectName(QStringLiteral("Orkan Knowledge Base"));
    setWindowTitle(QStringLiteral("Orkan-VX"));
    setAccessibleName(QStringLiteral("Orkan-VX"));
    setDockNestingEnabled(true);

    CQVXView::set_page_copy_allowed(mru_file_->pageCopy());
    skin_ = stored_skin();
    apply_skin(options_.program_dir, skin_);

    start_catalogue();

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("mdi_area"));
    mdi_->setViewMode(QMdiArea::TabbedView);
    mdi_->setTabsClosable(true);
    mdi_->setTabsMovable(true);
    mdi_->setDocumentMode(true);
    mdi_->setActivationOrder(QMdiArea::StackingOrder);
    setCentralWidget(mdi_);
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
        update_commands();
        update_caption();
    });
    if (auto *tabs = mdi_->findChild<QTabBar *>()) {
        tabs->setContextMenuPolicy(Qt::CustomContextMenu);
        tabs->setAccessibleName(QStringLiteral("documents"));
        connect(tabs, &QWidget::customContextMenuRequested, this, &CMainFrame::show_tab_menu);
    }

    create_commands();
    create_status_bar();
    create_tool_bar();
    /* the quick search: a box of its own tool bar, and Ctrl+K */
    CQuickSearch *quick = CQuickSearch::install(this);
    connect(quick, &CQuickSearch::open_topic, this,
            [this](const QString &url, bool new_window) { open_topic(url, new_window); });
    connect(this, &CMainFrame::rebuild_finished, quick, &CQuickSearch::reload);
    create_panes();
    initial_layout_ = layout_record();
    restore_state();

    rebuild_timer_.setInterval(kRebuildPollMs);
    connect(&rebuild_timer_, &QTimer::timeout, this, &CMainFrame::poll_rebuild);
    mailslot_timer_.setInterval(kMailslotPollMs);
    connect(&mailslot_timer_, &QTimer::timeout, this, &CMainFrame::poll_mailslot);
    if (companion()) {
        fs_trace("listen mailslot");
        mailslot_timer_.start();
    }
    relocalise();
    resize(1180, 800);
}

CMainFrame::~CMainFrame()
{
    rebuild_timer_.stop();
    mailslot_timer_.stop();
    for (QDockWidget *dock : std::as_const(panes_))
        disconnect(dock, nullptr, this, nullptr);
    /* A rebuild or a catalogue build cannot be stopped: wait for them. */
    maintenance_.reset();
    if (catalogue_future_.valid())
        catalogue_future_.wait();
    delete progress_dialog_.data();
    /* The topic windows go first, while the store they point to is still
     * there; the store then saves as it is destroyed. */
    disconnect(mdi_, nullptr, this, nullptr);
    delete takeCentralWidget();
    /* The favorites pane hands its list back (1028) as it goes. */
    delete favorites_pane();
    if (mru_file_)
        mru_file_->save();
}

bool CMainFrame::companion() const { return options_.mailslot && options_.mailslot->is_open(); }

/* ---------------------------------------------------------------- commands */

void CMainFrame::add_command(int id, std::function<void()> run, std::function<bool()> enabled)
{
    auto *action = new QAction(this);
    action->setData(id);
    action->setObjectName(QStringLiteral("cmd_%1").arg(id));
    if (run)
        connect(action, &QAction::triggered, this, [run] { run(); });
    else
        action->setEnabled(false);
    commands_.insert(id, action);
    if (enabled)
        enablers_.insert(id, std::move(enabled));
}

void CMainFrame::create_commands()
{
    auto view_call = [this](void (CQVXView::*fn)()) {
        return [this, fn] {
            if (CQVXView *v = active_view())
                (v->*fn)();
        };
    };
    auto has_view = [this] { return active_view() != nullptr; };
    add_command(kCmdNewWindow, [this] { on_new_window(); });
    add_command(
        kCmdClose, [this] { mdi_->closeActiveSubWindow(); }, [this] { return mdi_->activeSubWindow() != nullptr; });
    add_command(kCmdExit, [this] { request_close(kCloseMarker); });
    add_command(kCmdFileOpen, {});
    add_command(kCmdPrint, view_call(&CQVXView::print), has_view);
    add_command(kCmdPrintPreview, view_call(&CQVXView::print_preview), has_view);
    add_command(kCmdPrintSetup, [this] { CQVXView::page_setup(this); });
    add_command(kCmdBrowserSearch, {}); /* no handler anywhere: disabled */
    add_command(kCmdNothing, [] {});
    add_command(kCmdContentsPane, [this] { show_pane(kPaneContents); });
    add_command(kCmdIndexPane, [this] { show_pane(kPaneIndex); });
    add_command(kCmdFavoritesPane, [this] { show_pane(kPaneFavorites); });
    add_command(kCmdResultsPane, [this] { show_pane(kPaneResults); });
    add_command(kCmdSearchWindow, [this] { activate_or_open(true); });
    add_command(kCmdTopicWindow, [this] { activate_or_open(false); });
    add_command(kCmdHome, [this] { on_home(); });
    add_command(kCmdBack, view_call(&CQVXView::go_back),
                [this] { return active_view() && active_view()->back_enabled(); });
    add_command(kCmdForward, view_call(&CQVXView::go_forward),
                [this] { return active_view() && active_view()->forward_enabled(); });
    add_command(kCmdStop, view_call(&CQVXView::stop), has_view);
    add_command(kCmdRefresh, view_call(&CQVXView::refresh), has_view);
    add_command(kCmdFullScreen, [this] { toggle_full_screen(); });
    commands_[kCmdFullScreen]->setCheckable(true);
    for (int id = kCmdTextLargest; id <= kCmdTextSmallest; ++id) {
        add_command(
            id, [this, id] { set_text_size(kCmdTextSmallest - id); }, has_view);
        commands_[id]->setCheckable(true);
    }
    add_command(
        kCmdAddSearchToFavorites, [this] { add_search_to_favorites(); },
        [this] { return active_search_view() != nullptr && pane_window(kPaneFavorites); });
    add_command(
        kCmdAddTopicToFavorites, [this] { add_topic_to_favorites(); },
        [this] {
            if (!pane_window(kPaneFavorites))
                return false;
            if (active_view())
                return true;
            CQVXViewSearch *s = active_search_view();
            return s && !s->selected_title().isEmpty() && !s->selected_url().isEmpty();
        });
    add_command(
        kCmdLocateInContents, [this] { locate_in_contents(); },
        [this] {
            CQVXView *v = active_view();
            return v && pane_window(kPaneContents) &&
                v->document()->url().startsWith(QLatin1String("qvfs:"), Qt::CaseInsensitive);
        });
    add_command(kCmdHelp, [this] { help(); });
    add_command(kCmdReportBug, [this] { report_bug(); });
    add_command(kCmdOptions, [this] { show_options(); });
    add_command(kCmdImportDocumentation, [this] { show_import_dialog(); });
    add_command(kCmdCustomize, [this] { show_customize(); });
    add_command(kCmdCustomizeKeys, [this] { show_customize(); });
    add_command(kCmdCustomizeOptions, [this] { show_customize(); });
    add_command(
        kCmdCloseAll, [this] { mdi_->closeAllSubWindows(); }, [this] { return !mdi_->subWindowList().isEmpty(); });
    add_command(
        kCmdCloseAllButThis, [this] { close_all_but_active(); },
        [this] { return mdi_->activeSubWindow() && mdi_->subWindowList().size() > 1; });
    add_command(kCmdResetLayout, [this] {
        if (auto_hide_)
            toggle_auto_hide();
        apply_layout(initial_layout_);
    });
    add_command(
        kCmdAutoHideAll, [this] { toggle_auto_hide(); },
        [this] {
            if (auto_hide_)
                return true;
            for (int id : kPaneIds)
                if (panes_.value(id) && panes_.value(id)->isVisible())
                    return true;
            return false;
        });
    commands_[kCmdAutoHideAll]->setCheckable(true);
    add_command(kCmdWindowsDialog, [this] { show_windows_dialog(); });
    add_command(
        kCmdNextWindow, [this] { mdi_->activateNextSubWindow(); }, [this] { return mdi_->subWindowList().size() > 1; });
    add_command(
        kCmdPrevWindow, [this] { mdi_->activatePreviousSubWindow(); },
        [this] { return mdi_->subWindowList().size() > 1; });
    commands_[kCmdNextWindow]->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    commands_[kCmdPrevWindow]->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
    add_command(kCmdAbout, [this] { show_about(); });
    add_command(kCmdTipOfTheDay, [this] { show_tip_of_the_day(); });
    for (int id : {kCmdLanguageSimplified, kCmdLanguageTraditional, kCmdLanguageEnglish}) {
        const unsigned lang = id == kCmdLanguageSimplified ? kLangSimplifiedChinese
            : id == kCmdLanguageTraditional                ? kLangTraditionalChinese
                                                           : kLangEnglish;
        add_command(id, [this, lang] { set_language(lang, false); });
        commands_[id]->setCheckable(true);
    }
    for (QAction *a : std::as_const(commands_))
        addAction(a); /* shortcuts work while the menu bar is rebuilt or hidden */
}

bool CMainFrame::run_command(int id)
{
    update_commands();
    QAction *a = commands_.value(id);
    if (!a || !a->isEnabled())
        return false;
    a->trigger();
    return true;
}

void CMainFrame::update_commands()
{
    for (auto it = enablers_.cbegin(); it != enablers_.cend(); ++it)
        if (QAction *a = commands_.value(it.key()))
            a->setEnabled(it.value()());
    CQVXView *v = active_view();
    for (int id = kCmdTextLargest; id <= kCmdTextSmallest; ++id)
        commands_[id]->setChecked(v && v->text_size() == kCmdTextSmallest - id);
    commands_[kCmdFullScreen]->setChecked(full_screen_);
    commands_[kCmdAutoHideAll]->setChecked(auto_hide_);
    commands_[kCmdLanguageSimplified]->setChecked(language_ == kLangSimplifiedChinese);
    commands_[kCmdLanguageTraditional]->setChecked(language_ == kLangTraditionalChinese);
    commands_[kCmdLanguageEnglish]->setChecked(language_ == kLangEnglish);
}

/* ---------------------------------------------------------------- bars */

void CMainFrame::create_status_bar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("status_59393"));
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(bar);
        label->setEnabled(false);
        bar->addPermanentWidget(label);
        status_labels_.append(label);
    }
}

void CMainFrame::create_tool_bar()
{
    tool_bar_ = new QToolBar(this);
    tool_bar_->setObjectName(QStringLiteral("toolbar_128"));
    tool_bar_->setIconSize(QSize(24, 24));
    tool_bar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, tool_bar_);
    CToolBarResource resource;
    QList<int> buttons;
    if (GetResourceManager()->LoadToolBar(resource, kToolBarMain))
        for (auto id : resource.commands)
            buttons.append(id);
    else
        buttons = QList<int>(std::begin(kToolCommands), std::end(kToolCommands));
    buttons.append(0);
    buttons.append(kCmdHome);
    set_tool_bar_buttons(buttons);
    refresh_icons();
}

void CMainFrame::set_tool_bar_buttons(QList<int> buttons)
{
    tool_bar_->clear();
    tool_buttons_.clear();
    bool last_was_separator = true;
    for (int id : buttons) {
        if (id == 0) {
            if (!last_was_separator)
                tool_bar_->addSeparator();
            last_was_separator = true;
        } else if (QAction *a = commands_.value(id)) {
            tool_bar_->addAction(a);
            last_was_separator = false;
        } else {
            continue;
        }
        tool_buttons_.append(id);
    }
    while (!tool_buttons_.isEmpty() && tool_buttons_.last() == 0)
        tool_buttons_.removeLast();
    for (QAction *a : tool_bar_->actions())
        if (QWidget *w = tool_bar_->widgetForAction(a))
            w->setAccessibleName(a->iconText());
}

void CMainFrame::refresh_icons()
{
    const QColor normal = skin_ == Skin::Dark ? QColor(215, 222, 232) : QColor(46, 70, 102);
    const QColor hot = skin_ == Skin::Dark ? QColor(120, 180, 255) : QColor(0, 102, 204);
    QList<int> ids(std::begin(kToolCommands), std::end(kToolCommands));
    ids.append(QList<int>(std::begin(kMoreToolCommands), std::end(kMoreToolCommands)));
    ids.append(kCmdHome);
    for (int id : ids)
        if (QAction *a = commands_.value(id))
            a->setIcon(command_icon(id, normal, hot));
    if (auto *favor = qobject_cast<CPaneFavor *>(pane_window(kPaneFavorites)))
        for (int id : CPaneFavor::kCommands)
            favor->set_command_icon(id, command_icon(id, normal, hot));
}

/* ---------------------------------------------------------------- panes */

void CMainFrame::create_panes()
{
    for (int id : kPaneIds) {
        auto *dock = new QDockWidget(this);
        dock->setObjectName(pane_object_name(id));
        dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
        dock->setFocusPolicy(Qt::StrongFocus);
        panes_.insert(id, dock);
        connect(dock, &QDockWidget::visibilityChanged, this, [this, id](bool visible) {
            if (visible)
                ensure_pane_window(id);
            update_commands();
        });
    }
    addDockWidget(Qt::LeftDockWidgetArea, panes_[kPaneContents]);
    addDockWidget(Qt::LeftDockWidgetArea, panes_[kPaneIndex]);
    addDockWidget(Qt::LeftDockWidgetArea, panes_[kPaneFavorites]);
    addDockWidget(Qt::BottomDockWidgetArea, panes_[kPaneResults]);
    tabifyDockWidget(panes_[kPaneContents], panes_[kPaneIndex]);
    tabifyDockWidget(panes_[kPaneIndex], panes_[kPaneFavorites]);
    resizeDocks({panes_[kPaneContents]}, {250}, Qt::Horizontal);
    resizeDocks({panes_[kPaneResults]}, {120}, Qt::Vertical);
    /* The favorites window is made at once; the others on first display. */
    ensure_pane_window(kPaneFavorites);
    panes_[kPaneContents]->raise();
}

QWidget *CMainFrame::pane_window(int id) const { return pane_windows_.value(id).data(); }

void CMainFrame::ensure_pane_window(int id)
{
    QDockWidget *dock = panes_.value(id);
    if (!dock || pane_window(id))
        return;
    std::unique_ptr<QWidget> window;
    unsigned placeholder = kStrPanePlaceholder;
    if (id == kPaneContents)
        window = create_contents_pane(dock);
    else if (id == kPaneIndex)
        window = create_index_pane(dock);
    else if (id == kPaneResults)
        window = create_results_pane(dock);
    else if (id == kPaneFavorites)
        window = create_favorites_pane(dock);
    else
        placeholder = 141;
    if (!window) {
        window = std::make_unique<QWidget>(dock);
        auto *label = new QLabel(res_string(placeholder), window.get());
        label->setObjectName(QStringLiteral("placeholder"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setEnabled(false);
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(label);
        layout->addStretch();
    } else if (id == kPaneContents || id == kPaneIndex) {
        track_dialog(window.get(), id == kPaneContents ? 149 : 148);
    }
    window->setObjectName(QStringLiteral("pane_window_%1").arg(id));
    window->setAccessibleName(res_plain_string(pane_title_string(id)));
    pane_windows_.insert(id, window.get());
    dock->setWidget(window.release());
    qvx::res::name_controls(dock);
    if (id == kPaneIndex)
        request_keywords();
    if (id == kPaneFavorites)
        refresh_icons();
}

std::unique_ptr<QWidget> CMainFrame::create_favorites_pane(QWidget *dock)
{
    auto pane = std::make_unique<CPaneFavor>(dock);
    pane->fill(mru_file_->takeFavorites());
    /* The store holds the pane's list from now on, so that a save at any
     * time keeps every favorite. */
    mru_file_->replaceFavorites(pane->favorites());
    connect(pane.get(), &CPaneFavor::open_topic, this,
            [this](const QString &url, bool new_window) { open_topic(url, new_window); });
    connect(pane.get(), &CPaneFavor::full_text_search, this, &CMainFrame::full_text_search);
    connect(pane.get(), &CPaneFavor::favorites_back, this, &CMainFrame::favorites_back);
    return pane;
}

CPaneFavor *CMainFrame::favorites_pane() const { return qobject_cast<CPaneFavor *>(pane_window(kPaneFavorites)); }

bool CMainFrame::favorites_back(const qvx::FavoriteList &list)
{
    mru_file_->replaceFavorites(list);
    if (mru_file_->save())
        return true;
    fs_trace("%s", "the favorites could not be saved");
    return false;
}

std::unique_ptr<QWidget> CMainFrame::create_index_pane(QWidget *parent)
{
    auto pane = std::make_unique<CDlgIndex>(qvx::search::KeywordEngine::search_engine(), options_.program_dir, parent);
    connect(pane.get(), &CDlgIndex::open_topic, this,
            [this](const QString &url, bool new_window) { open_topic(url, new_window); });
    connect(pane.get(), &CDlgIndex::keyword_hits, this, &CMainFrame::keyword_hits);
    return pane;
}

std::unique_ptr<QWidget> CMainFrame::create_results_pane(QWidget *parent)
{
    auto pane = std::make_unique<CPaneResult>(parent);
    connect(pane.get(), &CPaneResult::open_topic, this,
            [this](const QString &url, bool new_window) { open_topic(url, new_window); });
    return pane;
}

bool CMainFrame::keyword_hits(const QList<IndexHit> &hits)
{
    if (hits.size() != 1)
        show_pane(kPaneResults);
    else
        ensure_pane_window(kPaneResults);
    auto *results = qobject_cast<CPaneResult *>(pane_window(kPaneResults));
    if (!results)
        return false;
    results->show_hits(hits);
    return true;
}

void CMainFrame::keyword_lookup(const QString &text)
{
    show_pane(kPaneIndex);
    if (auto *index = qobject_cast<CDlgIndex *>(pane_window(kPaneIndex)))
        index->lookup_outside(text);
}

void CMainFrame::reload_keywords()
{
    auto *index = qobject_cast<CDlgIndex *>(pane_window(kPaneIndex));
    if (!index || !catalogue_)
        return;
    std::vector<std::string> packages;
    for (const auto &entry : catalogue_->entries())
        if (entry->status != qvx::shell::kStatusRemove)
            packages.push_back(catalogue_->path_of(entry->name).string());
    index->refill_keywords(packages);
}

void CMainFrame::show_pane(int id)
{
    QDockWidget *dock = panes_.value(id);
    if (!dock)
        return;
    if (auto_hide_ && auto_hidden_.contains(id))
        auto_hidden_.removeAll(id);
    dock->show();
    dock->raise();
    ensure_pane_window(id);
    if (QWidget *w = pane_window(id)) {
        w->setFocus(Qt::ShortcutFocusReason);
        if (QWidget *first = w->nextInFocusChain(); first && w->isAncestorOf(first))
            first->setFocus(Qt::ShortcutFocusReason);
    }
}

QByteArray CMainFrame::layout_record() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kLayoutMagic << quint32(std::size(kPaneIds));
    for (int id : kPaneIds)
        out << qint32(id);
    out << saveState();
    return bytes;
}

bool CMainFrame::apply_layout(const QByteArray &record)
{
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    if (in.status() != QDataStream::Ok || magic != kLayoutMagic || count != std::size(kPaneIds))
        return false;
    QList<int> ids;
    for (quint32 i = 0; i < count; ++i) {
        qint32 id = 0;
        in >> id;
        ids.append(id);
    }
    QByteArray state;
    in >> state;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    for (int id : kPaneIds)
        if (ids.count(id) != 1)
            return false;
    if (!restoreState(state))
        return false;
    for (int id : kPaneIds)
        if (panes_[id]->isVisible())
            ensure_pane_window(id);
    return true;
}

void CMainFrame::toggle_auto_hide()
{
    if (!auto_hide_) {
        auto_hidden_.clear();
        for (int id : kPaneIds)
            if (panes_[id]->isVisible()) {
                auto_hidden_.append(id);
                panes_[id]->hide();
            }
        if (!auto_hide_bar_) {
            auto_hide_bar_ = new QToolBar(this);
            auto_hide_bar_->setObjectName(QStringLiteral("auto_hide_bar"));
            auto_hide_bar_->setMovable(false);
            auto_hide_bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
            addToolBar(Qt::LeftToolBarArea, auto_hide_bar_);
        }
        auto_hide_bar_->clear();
        for (int id : std::as_const(auto_hidden_)) {
            QAction *a = auto_hide_bar_->addAction(panes_[id]->windowTitle());
            connect(a, &QAction::triggered, this, [this, id] {
                QDockWidget *dock = panes_[id];
                if (dock->isVisible())
                    dock->hide();
                else
                    show_pane(id);
            });
        }
        auto_hide_bar_->show();
        auto_hide_ = true;
    } else {
        for (int id : std::as_const(auto_hidden_))
            panes_[id]->show();
        auto_hidden_.clear();
        if (auto_hide_bar_)
            auto_hide_bar_->hide();
        auto_hide_ = false;
    }
    update_commands();
}

/* ---------------------------------------------------------------- windows */

CChildFrame *CMainFrame::new_topic_window()
{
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
    connect(view, &CQVXView::new_window_requested, this, [this](CQVXView **out) { *out = new_topic_window()->view(); });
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
    view->set_history(search_history_);
    connect(view, &CQVXViewSearch::full_text_search, this, &CMainFrame::full_text_search);
    connect(view, &CQVXViewSearch::add_result_to_favorites, this, &CMainFrame::add_result_to_favorites);
    connect(view, &CQVXViewSearch::open_topic, this, [this, view](const QString &url, bool new_window) {
        open_topic(url, new_window);
        if (CQVXView *topic = active_view(); topic && mru_file_->highlightSearchWords())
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
    if (mru_file_->reuseWindow())
        activate_or_open(false);
    else
        on_new_window();
    if (CQVXView *v = active_view())
        v->navigate(home_url_);
}

bool CMainFrame::open_topic(const QString &url, bool new_window)
{
    if (url.isEmpty())
        return false;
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
    if (!mru_file_->reuseWindow() || new_window) {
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
    open_topics_.remove(view);
    if (!closing)
        open_topics_.insert(view, view->document()->url());
}

void CMainFrame::activate_by_title(const QString &title)
{
    for (QMdiSubWindow *w : mdi_->subWindowList())
        if (document_title(w) == title) {
            mdi_->setActiveSubWindow(w);
            return;
        }
}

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
    if (index < list.size() && list[index] != mdi_->activeSubWindow())
        mdi_->setActiveSubWindow(list[index]);
    CMenu menu;
    if (!GetResourceManager()->LoadMenu(menu, kMenuTab) || menu.items().empty())
        return;
    QMenu popup(this);
    popup.setObjectName(QStringLiteral("menu_158"));
    qvx::res::fill_menu(&popup, menu.items()[0].children);
    replace_menu_actions(&popup);
    update_commands();
    popup.exec(tabs->mapToGlobal(pos));
}

void CMainFrame::update_caption()
{
    const QString title = document_title(mdi_->activeSubWindow());
    setWindowTitle(title.isEmpty() ? QStringLiteral("Orkan-VX") : QStringLiteral("Orkan-VX - ") + title);
}

/* ---------------------------------------------------------------- view commands */

void CMainFrame::set_text_size(int level)
{
    text_size_ = level;
    for (QMdiSubWindow *w : mdi_->subWindowList())
        if (auto *frame = qobject_cast<CChildFrame *>(w))
            frame->view()->set_text_size(level);
    update_commands();
}

void CMainFrame::toggle_full_screen()
{
    if (!full_screen_) {
        saved_geometry_ = geometry();
        showFullScreen();
        full_screen_ = true;
    } else {
        showNormal();
        setGeometry(saved_geometry_);
        full_screen_ = false;
    }
    update_commands();
}

void CMainFrame::help()
{
    open_topic(QString::fromUtf8(kDefaultHomeUrl), true);
    run_command(kCmdLocateInContents);
}

void CMainFrame::locate_in_contents()
{
    show_pane(kPaneContents);
    CQVXView *v = active_view();
    if (auto *contents = qobject_cast<CDlgContent *>(pane_window(kPaneContents)); contents && v)
        contents->locate(v->document()->url());
}

std::unique_ptr<QWidget> CMainFrame::create_contents_pane(QWidget *dock)
{
    auto pane = std::make_unique<CDlgContent>(dock);
    connect(pane.get(), &CDlgContent::open_topic, this,
            [this](const QString &url, bool new_window) { open_topic(url, new_window); });
    CDlgContent *contents = pane.get();
    QMetaObject::invokeMethod(
        this,
        [this, contents = QPointer<CDlgContent>(contents)] {
            if (contents)
                update_contents_packages();
        },
        Qt::QueuedConnection);
    return pane;
}

void CMainFrame::update_contents_packages()
{
    auto *contents = qobject_cast<CDlgContent *>(pane_window(kPaneContents));
    if (!contents || !catalogue_)
        return;
    std::vector<qvx::contents::ContentsPackage> packages;
    for (const auto &entry : catalogue_->entries())
        if (entry->status != kStatusRemove)
            packages.push_back({entry->name, catalogue_->path_of(entry->name).string()});
    contents->set_packages(std::move(packages));
}

void CMainFrame::report_bug()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + option_text("SUPPORT_MAIL", kDefaultSupportMail)));
}

bool CMainFrame::add_topic_to_favorites()
{
    QString title, url;
    if (CQVXView *v = active_view()) {
        title = v->document()->title();
        url = v->document()->url();
    } else if (CQVXViewSearch *s = active_search_view()) {
        title = s->selected_title();
        url = s->selected_url();
    }
    CPaneFavor *favor = favorites_pane();
    if (!favor || title.isEmpty() || url.isEmpty())
        return false;
    return favor->add_topic(title, url);
}

void CMainFrame::add_search_to_favorites()
{
    CQVXViewSearch *s = active_search_view();
    CPaneFavor *favor = favorites_pane();
    if (!s || !favor)
        return;
    const QString query = s->search_text() + u'(' + s->filter_text() + u')';
    const QString name = s->search_text().isEmpty() ? res_plain_string(kCmdSearchWindow) : s->search_text();
    favor->add_search(name, query);
}

bool CMainFrame::add_result_to_favorites()
{
    if (!active_search_view())
        return true;
    add_topic_to_favorites();
    return true;
}

/* ---------------------------------------------------------------- dialogs */

void CMainFrame::track_dialog(QWidget *dialog, unsigned template_id)
{
    tracked_dialogs_.append({QPointer<QWidget>(dialog), template_id});
    qvx::res::name_controls(dialog);
}

void CMainFrame::show_windows_dialog()
{
    CDlgWindow dialog([this](const QString &title) { activate_by_title(title); },
                      [this](const QStringList &titles) { close_by_titles(titles); }, this);
    QStringList titles;
    for (QMdiSubWindow *w : windows_in_z_order())
        titles.append(document_title(w));
    dialog.set_titles(titles);
    track_dialog(&dialog, kDlgWindows);
    dialog.exec();
}

void CMainFrame::show_options()
{
    CDlgOption dialog(this);
    dialog.set_values(mru_file_->reuseWindow(), mru_file_->resultsPerPage());
    dialog.set_page_copy(mru_file_->pageCopy());
    dialog.set_highlight(mru_file_->highlightSearchWords());
    track_dialog(&dialog, kDlgOptions);
    if (dialog.exec() != QDialog::Accepted)
        return;
    mru_file_->setReuseWindow(dialog.reuse_window());
    mru_file_->setPageCopy(dialog.page_copy());
    mru_file_->setHighlightSearchWords(dialog.highlight());
    CQVXView::set_page_copy_allowed(dialog.page_copy());
    if (dialog.per_page() != mru_file_->resultsPerPage()) {
        mru_file_->setResultsPerPage(dialog.per_page());
        for (QMdiSubWindow *w : mdi_->subWindowList())
            if (auto *s = qobject_cast<CSearchFrame *>(w)) {
                s->view()->set_per_page(dialog.per_page());
                break;
            }
    }
}

void CMainFrame::show_about()
{
    if (!about_) {
        about_ = new CAboutDlg(
            option_text("SUPPORT_SITE", kDefaultSupportSite), option_text("SUPPORT_MAIL", kDefaultSupportMail),
            [this](const QString &url) { open_topic(url); }, this);
        track_dialog(about_, kDlgAbout);
    }
    about_->move(geometry().center() - about_->rect().center());
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void CMainFrame::show_tip_of_the_day()
{
    const QStringList tips = CTipDialog::read_tips(options_.program_dir + QStringLiteral("/tips.txt"));
    if (tips.isEmpty()) {
        fs_trace("%s", "tips.txt missing or empty: no tip of the day");
        return;
    }
    CTipDialog dialog(tips, this);
    track_dialog(&dialog, 0);
    dialog.exec();
}

void CMainFrame::show_customize()
{
    QList<int> ids(std::begin(kToolCommands), std::end(kToolCommands));
    ids.append(QList<int>(std::begin(kMoreToolCommands), std::end(kMoreToolCommands)));
    ids.append(kCmdHome);
    CCustomizeDialog dialog(commands_, ids, tool_buttons_, this);
    track_dialog(&dialog, 0);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (auto [id, keys] : dialog.shortcuts().asKeyValueRange()) {
        if (QAction *a = commands_.value(id); a && a->shortcut() != keys) {
            a->setShortcut(keys);
            custom_shortcuts_.insert(id, keys);
        }
    }
    set_tool_bar_buttons(dialog.buttons());
}

/* ---------------------------------------------------------------- command bars record */

QByteArray CMainFrame::command_bars_record() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kCommandBarsMagic << quint32(tool_buttons_.size());
    for (int id : tool_buttons_)
        out << qint32(id);
    out << quint32(custom_shortcuts_.size());
    for (auto it = custom_shortcuts_.cbegin(); it != custom_shortcuts_.cend(); ++it)
        out << qint32(it.key()) << it.value().toString(QKeySequence::PortableText);
    out << tool_bar_->isVisible();
    return bytes;
}

bool CMainFrame::apply_command_bars(const QByteArray &record)
{
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    if (in.status() != QDataStream::Ok || magic != kCommandBarsMagic || count > 256)
        return false;
    QList<int> buttons;
    for (quint32 i = 0; i < count; ++i) {
        qint32 id = 0;
        in >> id;
        if (id != 0 && !commands_.contains(id))
            return false;
        buttons.append(id);
    }
    quint32 keys = 0;
    in >> keys;
    if (in.status() != QDataStream::Ok || keys > 512)
        return false;
    QHash<int, QKeySequence> shortcuts;
    for (quint32 i = 0; i < keys; ++i) {
        qint32 id = 0;
        QString text;
        in >> id >> text;
        if (!commands_.contains(id) || text.size() > 64)
            return false;
        shortcuts.insert(id, QKeySequence::fromString(text, QKeySequence::PortableText));
    }
    bool visible = true;
    in >> visible;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    custom_shortcuts_ = shortcuts;
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it)
        commands_[it.key()]->setShortcut(it.value());
    set_tool_bar_buttons(buttons);
    tool_bar_->setVisible(visible);
    return true;
}

/* ---------------------------------------------------------------- persistence */

void CMainFrame::restore_state()
{
    if (auto record = qvx::profile::binary(qvx::settings::standardLayoutSection(), QStringLiteral("Layout"))) {
        if (!apply_layout(*record))
            fs_trace("%s", "StandardLayout does not hold exactly the four panes of this version: ignored");
    }
    if (auto record = qvx::profile::binary(qvx::settings::commandBarsSection(), QStringLiteral("Bars"))) {
        if (!apply_command_bars(*record))
            fs_trace("%s", "CommandBars2 is damaged or foreign: the default tool bar and shortcuts are used");
    }
}

void CMainFrame::save_state()
{
    if (auto_hide_)
        toggle_auto_hide();
    if (full_screen_)
        toggle_full_screen();
    bool ok = qvx::profile::writeBinary(qvx::settings::standardLayoutSection(), QStringLiteral("Layout"),
                                        layout_record());
    ok = qvx::profile::writeBinary(qvx::settings::commandBarsSection(), QStringLiteral("Bars"),
                                   command_bars_record()) &&
        ok;
    ok = qvx::profile::writeBinary(qvx::settings::stateSection(), qvx::settings::positionValue(),
                                   WindowPlacement::of(this).encode()) &&
        ok;
    ok = qvx::profile::setLanguage(language_) && ok;
    if (!ok)
        fs_trace("%s", "the window state could not be saved");
}

void CMainFrame::request_close(int wparam)
{
    close_marker_ = wparam == kCloseMarker;
    close();
    close_marker_ = false;
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (companion() && !close_marker_ && isVisible()) {
        hide();
        event->ignore();
        return;
    }
    if (really_closing_) {
        event->accept();
        return;
    }
    save_state();
    really_closing_ = true;
    event->accept();
    QMainWindow::closeEvent(event);
    emit closed();
}

/* ---------------------------------------------------------------- language */

void CMainFrame::set_language(unsigned language, bool force)
{
    if (language == language_ && !force)
        return;
    bool installed = false;
    if (language == kLangTraditionalChinese || language == kLangEnglish) {
        const char *code = language == kLangEnglish ? "en" : "ch";
        const auto path = qvx::res::language_file_path(options_.program_dir.toStdString(), code);
        installed = InstallResourceManager(path, true);
        if (!installed)
            fs_trace("language file %s cannot be used: the language stays", path.string().c_str());
    } else if (language == kLangSimplifiedChinese) {
        installed = InstallResourceManager({}, false);
    } else {
        fs_trace("unknown language %u: the built-in texts are used", language);
        installed = InstallResourceManager({}, false);
        language = kLangSimplifiedChinese;
    }
    if (installed)
        language_ = language;
    else if (force) /* at start-up: the built-in texts */
        language_ = kLangSimplifiedChinese;
    relocalise();
}

void CMainFrame::replace_menu_actions(QMenu *menu)
{
    for (QAction *a : menu->actions()) {
        if (QMenu *sub = a->menu()) {
            replace_menu_actions(sub);
            continue;
        }
        if (a->isSeparator() || !a->data().isValid())
            continue;
        const int id = a->data().toInt();
        QAction *cmd = commands_.value(id);
        if (!cmd) {
            add_command(id, {});
            cmd = commands_.value(id);
        }
        cmd->setText(a->text());
        if (!custom_shortcuts_.contains(id) && !a->shortcut().isEmpty())
            cmd->setShortcut(a->shortcut());
        menu->insertAction(a, cmd);
        menu->removeAction(a);
        if (a->parent() != this)
            delete a;
    }
}

void CMainFrame::add_view_extras(QMenu *view)
{
    view->addSeparator();
    QMenu *languages = view->addMenu(res_string(kStrLanguageMenu));
    languages->setObjectName(QStringLiteral("menu_language"));
    for (int id : {kCmdLanguageSimplified, kCmdLanguageTraditional, kCmdLanguageEnglish}) {
        commands_[id]->setText(res_string(id));
        languages->addAction(commands_[id]);
    }
    QMenu *skins = view->addMenu(res_string(kStrSkinMenu));
    skins->setObjectName(QStringLiteral("menu_skin"));
    auto *group = new QActionGroup(skins);
    const std::pair<Skin, unsigned> choices[] = {
        {Skin::Light, kStrSkinLight}, {Skin::Dark, kStrSkinDark}, {Skin::System, kStrSkinSystem}};
    for (auto [skin, text] : choices) {
        QAction *a = skins->addAction(res_string(text));
        a->setCheckable(true);
        a->setChecked(skin == skin_);
        a->setObjectName(QStringLiteral("skin_%1").arg(static_cast<int>(skin)));
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, skin = skin] { set_skin(skin); });
    }
}

void CMainFrame::relocalise()
{
    QMenuBar *bar = menuBar();
    bar->setAccessibleName(res_string(kStrMenuBar));
    CMenu menu;
    if (GetResourceManager()->LoadMenu(menu, kMenuMain)) {
        qvx::res::fill_menu_bar(bar, menu);
        for (QAction *top : bar->actions())
            if (QMenu *m = top->menu()) {
                replace_menu_actions(m);
                connect(m, &QMenu::aboutToShow, this, &CMainFrame::update_commands);
                if (m->actions().contains(commands_[kCmdFullScreen]))
                    add_view_extras(m);
            }
    } else {
        fs_trace("%s", "menu 128 is missing from the resources");
    }
    for (auto it = commands_.cbegin(); it != commands_.cend(); ++it) {
        const QString text = res_plain_string(it.key());
        if (it.value()->text().isEmpty())
            it.value()->setText(text);
        it.value()->setIconText(text.isEmpty() ? it.value()->text().remove(u'&') : text);
        it.value()->setToolTip(it.value()->iconText());
    }
    tool_bar_->setWindowTitle(res_string(kStrToolBar));
    tool_bar_->setAccessibleName(res_string(kStrToolBar));
    set_tool_bar_buttons(tool_buttons_);
    for (int id : kPaneIds) {
        panes_[id]->setWindowTitle(res_plain_string(pane_title_string(id)));
        panes_[id]->setAccessibleName(panes_[id]->windowTitle());
        if (QWidget *w = pane_window(id)) {
            w->setAccessibleName(panes_[id]->windowTitle());
            if (auto *label = w->findChild<QLabel *>(QStringLiteral("placeholder")))
                label->setText(res_string(id == kPaneFavorites     ? 136u
                                              : id == kPaneResults ? 141u
                                                                   : unsigned(kStrPanePlaceholder)));
            if (auto *index = qobject_cast<CDlgIndex *>(w))
                index->relocalise();
            if (auto *results = qobject_cast<CPaneResult *>(w))
                results->relocalise();
            if (auto *favor = qobject_cast<CPaneFavor *>(w))
                favor->relocalise();
        }
    }
    for (QMdiSubWindow *w : mdi_->subWindowList())
        if (auto *frame = qobject_cast<CChildFrame *>(w))
            frame->view()->relocalise();
    if (auto_hide_bar_) {
        const QList<QAction *> actions = auto_hide_bar_->actions();
        for (qsizetype i = 0; i < actions.size() && i < auto_hidden_.size(); ++i)
            actions[i]->setText(panes_[auto_hidden_[i]]->windowTitle());
    }
    statusBar()->showMessage(res_string(kStrReady));
    for (int i = 0; i < status_labels_.size(); ++i)
        status_labels_[i]->setText(res_string(59137 + i));
    for (QMdiSubWindow *w : mdi_->subWindowList())
        if (auto *s = qobject_cast<CSearchFrame *>(w)) {
            s->setWindowTitle(res_string(kStrSearchTitle));
            s->view()->setAccessibleName(s->windowTitle());
            s->view()->relocalise();
        }
    for (auto it = tracked_dialogs_.begin(); it != tracked_dialogs_.end();) {
        if (!it->first) {
            it = tracked_dialogs_.erase(it);
            continue;
        }
        if (auto *tip = qobject_cast<CTipDialog *>(it->first.data()))
            tip->relocalise();
        else if (auto *contents = qobject_cast<CDlgContent *>(it->first.data()))
            contents->relocalise();
        else if (auto *custom = qobject_cast<CCustomizeDialog *>(it->first.data()))
            custom->relocalise();
        else if (it->second)
            qvx::res::apply_template_texts(it->first, GetResourceManager()->LoadDialogTemplate(it->second));
        ++it;
    }
    qvx::res::name_controls(this); /* the names follow the language too */
    update_caption();
    update_commands();
}

void CMainFrame::set_skin(Skin skin)
{
    skin_ = skin;
    if (!apply_skin(options_.program_dir, skin))
        statusBar()->showMessage(res_string(kStrSkinMissing) + QStringLiteral(": ") + skin_file_name(skin), 5000);
    store_skin(skin);
    refresh_icons();
}

/* ---------------------------------------------------------------- index maintenance */

void CMainFrame::start_catalogue()
{
    if (!options_.engine.init_se || !options_.engine.create_indexs || !options_.engine.delete_indexs)
        return;
    const qvx::shell::CatalogueDirs dirs{options_.catalogue_dir.toStdString(), options_.user_package_dir.toStdString(),
                                         options_.list_dir.toStdString()};
    qvx::shell::IndexEngine engine = options_.engine;
    catalogue_future_ = std::async(std::launch::async, [this, dirs, engine]() mutable {
        auto catalogue = qvx::shell::Catalogue::build(dirs, std::move(engine));
        QMetaObject::invokeMethod(this, &CMainFrame::on_catalogue_built, Qt::QueuedConnection);
        return catalogue;
    });
}

void CMainFrame::on_catalogue_built()
{
    if (!catalogue_future_.valid())
        return;
    catalogue_ = catalogue_future_.get();
    maintenance_ = std::make_unique<qvx::shell::IndexMaintenance>(
        *catalogue_, [this] { QMetaObject::invokeMethod(this, &CMainFrame::poll_rebuild, Qt::QueuedConnection); });
    emit catalogue_loaded();
    update_contents_packages();
    if (keywords_before_catalogue_) {
        keywords_before_catalogue_ = false;
        hide_progress();
        request_keywords();
    }
    if (search_before_catalogue_) {
        const QString text = *search_before_catalogue_;
        search_before_catalogue_.reset();
        hide_progress();
        full_text_search(text);
    }
}

void CMainFrame::show_import_dialog()
{
    QString user = options_.user_package_dir;
    if (user.isEmpty())
        user = QString::fromStdString(qvx::shell::user_package_dir().string());
    CDlgImport dialog(options_.program_dir + QStringLiteral("/qpk"), user, options_.catalogue_dir, this);
    bool imported = false;
    connect(&dialog, &CDlgImport::packages_imported, this, [&imported] { imported = true; });
    dialog.start_scan();
    qvx::res::name_controls(&dialog);
    dialog.exec();
    if (imported)
        reload_catalogue();
}

void CMainFrame::reload_catalogue()
{
    /* while a rebuild runs the catalogue stays; the next start finds them */
    if (rebuild_running() || catalogue_future_.valid())
        return;
    maintenance_.reset();
    keywords_before_catalogue_ = true; /* then index what is new */
    start_catalogue();
}

bool CMainFrame::rebuild_running() const { return maintenance_ && maintenance_->running(); }

void CMainFrame::request_keywords()
{
    if (!maintenance_) {
        if (!catalogue_future_.valid())
            return;
        keywords_before_catalogue_ = true;
        show_progress();
        return;
    }
    const bool was_running = maintenance_->running();
    if (!maintenance_->request_keywords())
        after_maintenance_started(!was_running);
    else
        reload_keywords();
}

bool CMainFrame::full_text_search(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (!maintenance_ && catalogue_future_.valid()) {
        search_before_catalogue_ = text;
        show_progress();
        return false;
    }
    const bool was_running = maintenance_ && maintenance_->running();
    if (maintenance_ && !maintenance_->request_search(text.toStdString())) {
        after_maintenance_started(!was_running);
        return false;
    }
    activate_or_open(true);
    if (CQVXViewSearch *s = active_search_view()) {
        s->search(text);
        s->set_per_page(mru_file_->resultsPerPage());
    }
    return true;
}

void CMainFrame::after_maintenance_started(bool started_now)
{
    if (started_now && maintenance_->running()) {
        show_progress();
        rebuild_timer_.start();
    }
}

void CMainFrame::update_progress()
{
    const std::optional<qvx::shell::RebuildProgress> progress = maintenance_ ? maintenance_->progress() : std::nullopt;
    if (!progress || !progress_bar_ || progress->total <= 0)
        return;
    progress_bar_->setRange(0, progress->total);
    progress_bar_->setValue(progress->done);
    if (!progress->package.empty())
        progress_package_->setText(res_string(kStrIndexingPackage)
                                       .arg(QString::fromStdString(progress->package))
                                       .arg(progress->done + 1)
                                       .arg(progress->total));
}

void CMainFrame::show_progress()
{
    setEnabled(false);
    if (!progress_dialog_) {
        std::unique_ptr<QDialog> dialog = qvx::res::create_dialog(*GetResourceManager(), kDlgProgress, nullptr);
        if (!dialog)
            dialog = std::make_unique<QDialog>();
        dialog->setObjectName(QStringLiteral("dlg_%1").arg(kDlgProgress));
        dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        dialog->setWindowTitle(QStringLiteral("Orkan-VX"));
        progress_package_ = new QLabel(dialog.get());
        progress_package_->setObjectName(QStringLiteral("progress_package"));
        progress_package_->setAlignment(Qt::AlignCenter);
        progress_bar_ = new QProgressBar(dialog.get());
        progress_bar_->setObjectName(QStringLiteral("progress_bar"));
        progress_bar_->setRange(0, 0);
        progress_bar_->setAccessibleName(QStringLiteral("progress"));
        const int h = dialog->height();
        dialog->setFixedSize(dialog->width(), h + 48);
        progress_package_->setGeometry(10, h - 4, dialog->width() - 20, 20);
        progress_bar_->setGeometry(10, h + 18, dialog->width() - 20, 16);
        progress_dialog_ = dialog.release();
        track_dialog(progress_dialog_, kDlgProgress);
    }
    progress_bar_->setRange(0, 0); /* busy until the rebuild tells how far it is */
    QStringList packages;
    int total = 0;
    if (catalogue_)
        for (const auto &entry : catalogue_->entries()) {
            ++total;
            if (entry->status != qvx::shell::kStatusCurrent)
                packages.append(QString::fromStdString(entry->name));
        }
    progress_package_->setText(
        packages.isEmpty()
            ? QString()
            : res_string(kStrIndexingPackage).arg(packages.join(QStringLiteral(", "))).arg(packages.size()).arg(total));
    progress_dialog_->move(geometry().center() - progress_dialog_->rect().center());
    progress_dialog_->show();
    progress_dialog_->raise();
}

void CMainFrame::hide_progress()
{
    if (progress_dialog_)
        progress_dialog_->hide();
    setEnabled(true);
}

void CMainFrame::poll_rebuild()
{
    if (!maintenance_)
        return;
    update_progress();
    const std::optional<qvx::shell::AfterRebuild> after = maintenance_->poll(pane_window(kPaneIndex) != nullptr);
    if (!after)
        return;
    rebuild_timer_.stop();
    hide_progress();
    if (after->reload_keywords)
        reload_keywords();
    if (after->search)
        full_text_search(QString::fromStdString(*after->search));
    update_contents_packages();
    emit rebuild_finished();
}

/* ---------------------------------------------------------------- mailslot */

void CMainFrame::poll_mailslot()
{
    /* A closed channel (after "CLOSE" or a failed read) is never read again. */
    if (!companion() || rebuild_running())
        return;
    ChannelCommand command;
    switch (poll_channel(*options_.mailslot, command)) {
    case ChannelPoll::kReadFailed:
        mailslot_timer_.stop(); /* the channel is dead for this run */
        return;
    case ChannelPoll::kMessage:
        break;
    default:
        return;
    }
    switch (command.kind) {
    case ChannelCommand::kClose:
        mailslot_timer_.stop();
        request_close(0); /* the mailslot is closed: this close is not only a hide */
        break;
    case ChannelCommand::kShow:
        run_command(command.command);
        break;
    case ChannelCommand::kKeyword:
        keyword_lookup(command.argument);
        break;
    case ChannelCommand::kSearch:
        full_text_search(command.argument);
        break;
    case ChannelCommand::kIgnored:
        break;
    }
}
