/*
 * CMainFrame's commands: what each command runs, when it is enabled and
 * when it is checked (create_commands, the one place to add a command or
 * a key), and the menu actions behind them: text size, full screen,
 * auto-hide, help, favorites, and the frame's dialogs (windows, options,
 * about, tip of the day, customize, import).
 */
#include "main_frame.h"

#include "reading_commands.h"

#include "accessible_names.h"
#include "child_frame.h"
#include "command_bars.h"
#include "command_line.h"
#include "command_table.h"
#include "customize_dialog.h"
#include "dlg_about.h"
#include "dlg_import.h"
#include "dlg_option.h"
#include "dlg_tip.h"
#include "dlg_window.h"
#include "dock_panes.h"
#include "frame_ids.h"
#include "index_controller.h"
#include "mru_file.h"
#include "pane_favor.h"
#include "qvx_doc.h"
#include "qvx_view.h"
#include "resource_text.h"
#include "search_frame.h"
#include "settings_keys.h"
#include "topic_strings.h"
#include "user_data.h"

#include <app_profile.h>
#include <trace.h>

#include <QAction>
#include <QDesktopServices>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QUrl>

using namespace qvx::shell;
using qvx::platform::fs_trace;

namespace {

/* A support address and a site that reach nobody until the settings name
 * real ones (OPTION: SUPPORT_MAIL, SUPPORT_SITE). */
constexpr char kDefaultSupportMail[] = "support@orkan-vx.example";
constexpr char kDefaultSupportSite[] = "https://orkan-vx.example/";

// Reads the named value from the option subkey under the program's registry key and trims it. A
// value that is empty, only spaces, or longer than 255 characters gives the fallback text instead,
// so a damaged setting never reaches a mail link or the about dialog.
QString option_text(const char *name, const char *fallback)
{
    qvx::platform::RegistryKey key(qvx::settings::program_key() + u'\\' + qvx::settings::option_subkey());
    const QString value = key.value(QLatin1String(name)).toString().trimmed();
    return value.isEmpty() || value.size() > 255 ? QString::fromUtf8(fallback) : value;
}

} // namespace

/* ---------------------------------------------------------------- the command table */

void CMainFrame::create_commands()
{
    // Each add takes the id, what it runs, an optional enabler and an optional checked test; a
    // missing enabler leaves the command always enabled. view_call turns a CQVXView member into a
    // closure that does nothing while no topic view is active, so no handler dereferences a null
    // view even when run without its enabler.
    CommandTable &table = *commands_;
    auto view_call = [this](void (CQVXView::*fn)()) {
        return [this, fn] {
            if (CQVXView *v = active_view())
                (v->*fn)();
        };
    };
    auto has_view = [this] { return active_view() != nullptr; };

    /* File */
    table.add(kCmdNewWindow, [this] { on_new_window(); });
    // Close and the Window commands below are enabled only while the MDI area has a window for
    // them to act on.
    table.add(
        kCmdClose, [this] { mdi_->closeActiveSubWindow(); }, [this] { return mdi_->activeSubWindow() != nullptr; });
    // Exit passes kCloseMarker, so a companion's frame really closes instead of only hiding.
    table.add(kCmdExit, [this] { request_close(kCloseMarker); });
    // An empty handler leaves the command shown but disabled.
    table.add(kCmdFileOpen, {});
    table.add(kCmdPrint, view_call(&CQVXView::print), has_view);
    table.add(kCmdPrintPreview, view_call(&CQVXView::print_preview), has_view);
    // Page setup needs no open view, so it has no enabler.
    table.add(kCmdPrintSetup, [this] { CQVXView::page_setup(this); });
    table.add(kCmdImportDocumentation, [this] { show_import_dialog(); });
    table.add(kCmdBrowserSearch, {}); /* no handler anywhere: disabled */
    table.add(kCmdNothing, [] {});

    /* View: panes, windows, navigation */
    table.add(kCmdContentsPane, [this] { show_pane(kPaneContents); });
    table.add(kCmdIndexPane, [this] { show_pane(kPaneIndex); });
    table.add(kCmdFavoritesPane, [this] { show_pane(kPaneFavorites); });
    table.add(kCmdResultsPane, [this] { show_pane(kPaneResults); });
    table.add(kCmdSearchWindow, [this] { activate_or_open(true); });
    table.add(kCmdTopicWindow, [this] { activate_or_open(false); });
    table.add(kCmdHome, [this] { on_home(); });
    table.add(kCmdBack, view_call(&CQVXView::go_back),
              [this] { return active_view() && active_view()->back_enabled(); });
    table.add(kCmdForward, view_call(&CQVXView::go_forward),
              [this] { return active_view() && active_view()->forward_enabled(); });
    table.add(kCmdStop, view_call(&CQVXView::stop), has_view);
    table.add(kCmdRefresh, view_call(&CQVXView::refresh), has_view);
    table.add(
        kCmdFullScreen, [this] { toggle_full_screen(); }, {}, [this] { return full_screen_; });
    // The loop visits every id from kCmdTextLargest to kCmdTextSmallest, and the level is
    // kCmdTextSmallest minus the id: the smallest command gives level 0, the one before it 1, and
    // so on. A command is checked when the active view's size equals its level, so at most one
    // size is checked at a time.
    for (int id = kCmdTextLargest; id <= kCmdTextSmallest; ++id)
        table.add(
            id, [this, id] { set_text_size(kCmdTextSmallest - id); }, has_view,
            [this, id] { return active_view() && active_view()->text_size() == kCmdTextSmallest - id; });

    /* Favorites and contents */
    table.add(
        kCmdAddSearchToFavorites, [this] { add_search_to_favorites(); },
        [this] { return active_search_view() != nullptr && pane_window(kPaneFavorites); });
    // The enabler tests the same things add_topic_to_favorites needs: the favorites pane, then
    // either a topic view or a search result with both a title and a URL.
    table.add(
        kCmdAddTopicToFavorites, [this] { add_topic_to_favorites(); },
        [this] {
            if (!pane_window(kPaneFavorites))
                return false;
            if (active_view())
                return true;
            CQVXViewSearch *s = active_search_view();
            return s && !s->selected_title().isEmpty() && !s->selected_url().isEmpty();
        });
    table.add(
        kCmdLocateInContents, [this] { locate_in_contents(); },
        [this] {
            // Only documents whose URL starts with "qvfs:" (any case) can be found in the
            // contents; other URLs leave the command disabled.
            CQVXView *v = active_view();
            return v && pane_window(kPaneContents) &&
                v->document()->url().startsWith(QLatin1String("qvfs:"), Qt::CaseInsensitive);
        });

    /* Tools and help */
    table.add(kCmdHelp, [this] { help(); });
    table.add(kCmdReportBug, [this] { report_bug(); });
    table.add(kCmdOptions, [this] { show_options(); });
    table.add(kCmdCustomize, [this] { show_customize(); });
    // The customize, keys and options commands all open the same dialog.
    table.add(kCmdCustomizeKeys, [this] { show_customize(); });
    table.add(kCmdCustomizeOptions, [this] { show_customize(); });
    table.add(kCmdAbout, [this] { show_about(); });
    table.add(kCmdTipOfTheDay, [this] { show_tip_of_the_day(); });

    /* Window */
    table.add(
        kCmdCloseAll, [this] { mdi_->closeAllSubWindows(); }, [this] { return !mdi_->subWindowList().isEmpty(); });
    table.add(
        kCmdCloseAllButThis, [this] { close_all_but_active(); },
        [this] { return mdi_->activeSubWindow() && mdi_->subWindowList().size() > 1; });
    // Auto-hide is ended first, so the reset leaves the panes docked and the command's checked
    // state false, then the initial layout record is applied.
    table.add(kCmdResetLayout, [this] {
        if (panes_->auto_hide())
            toggle_auto_hide();
        apply_layout(initial_layout());
    });
    // Enabled while auto-hide is on, so it can be turned off, or while some pane is visible, so
    // there is something to hide; checked reflects the current auto-hide state.
    table.add(
        kCmdAutoHideAll, [this] { toggle_auto_hide(); },
        [this] { return panes_->auto_hide() || panes_->any_visible(); }, [this] { return panes_->auto_hide(); });
    table.add(kCmdWindowsDialog, [this] { show_windows_dialog(); });
    table.add(
        kCmdNextWindow, [this] { mdi_->activateNextSubWindow(); }, [this] { return mdi_->subWindowList().size() > 1; });
    table.add(
        kCmdPrevWindow, [this] { mdi_->activatePreviousSubWindow(); },
        [this] { return mdi_->subWindowList().size() > 1; });
    // The window-cycling keys are set on the actions after they are added; each command gets two
    // key sequences.
    table.action(kCmdNextWindow)
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    table.action(kCmdPrevWindow)
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)});

    /* Language */
    for (int id : {kCmdLanguageSimplified, kCmdLanguageTraditional, kCmdLanguageEnglish}) {
        // Maps each language command to its language code. set_language is called without force,
        // so choosing the current language does nothing.
        const unsigned lang = id == kCmdLanguageSimplified ? kLangSimplifiedChinese
            : id == kCmdLanguageTraditional                ? kLangTraditionalChinese
                                                           : kLangEnglish;
        table.add(
            id, [this, lang] { set_language(lang, false); }, {}, [this, lang] { return language_ == lang; });
    }
}

/* ---------------------------------------------------------------- view commands */

void CMainFrame::set_text_size(int level)
{
    // The level is kept in text_size_ as well as applied, so topic windows opened later start at
    // the same size. Only CChildFrame windows are changed; search windows fail the cast and are
    // skipped.
    text_size_ = level;
    for (QMdiSubWindow *w : mdi_->subWindowList())
        if (auto *frame = qobject_cast<CChildFrame *>(w))
            frame->view()->set_text_size(level);
    // Refreshes the checked marks of the size commands.
    update_commands();
}

void CMainFrame::toggle_full_screen()
{
    if (!full_screen_) {
        // The normal geometry is saved before going full screen so it can be put back afterwards.
        saved_geometry_ = geometry();
        showFullScreen();
        full_screen_ = true;
    } else {
        // showNormal comes before setGeometry, so the saved geometry is applied to the restored
        // window rather than the full-screen one.
        showNormal();
        setGeometry(saved_geometry_);
        full_screen_ = false;
    }
    update_commands();
}

void CMainFrame::toggle_auto_hide()
{
    panes_->toggle_auto_hide();
    update_commands();
}

// Opens the home page in a new topic window, then tries to locate it in the contents; run_command
// does that only when its enabler allows it (a qvfs: URL and a contents pane).
void CMainFrame::help()
{
    open_topic(QString::fromUtf8(kDefaultHomeUrl), true);
    run_command(kCmdLocateInContents);
}

void CMainFrame::locate_in_contents()
{
    // The contents pane is shown first so the entry it locates is in view.
    show_pane(kPaneContents);
    if (CQVXView *v = active_view())
        panes_->locate_in_contents(v->document()->url());
}

void CMainFrame::report_bug()
{
    // Opens a mail link to the configured support address, or to the default one.
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + option_text("SUPPORT_MAIL", kDefaultSupportMail)));
}

/* ---------------------------------------------------------------- favorites */

bool CMainFrame::add_topic_to_favorites()
{
    QString title, url;
    // An active topic view wins; otherwise the search view's selected result is used.
    if (CQVXView *v = active_view()) {
        title = v->document()->title();
        url = v->document()->url();
    } else if (CQVXViewSearch *s = active_search_view()) {
        title = s->selected_title();
        url = s->selected_url();
    }
    CPaneFavor *favor = favorites_pane();
    // Nothing is added without a favorites pane, a title and a URL.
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
    // The stored query is the search text followed by the filter in parentheses: search "print"
    // with filter "api" gives "print(api)". An empty search text takes the search window command's
    // resource text as the favorite's name.
    const QString query = s->search_text() + u'(' + s->filter_text() + u')';
    const QString name = s->search_text().isEmpty() ? res_plain_string(kCmdSearchWindow) : s->search_text();
    favor->add_search(name, query);
}

bool CMainFrame::add_result_to_favorites()
{
    // Returns true whether or not a favorite was added; without an active search view nothing
    // happens.
    if (!active_search_view())
        return true;
    add_topic_to_favorites();
    return true;
}

/* ---------------------------------------------------------------- dialogs */

void CMainFrame::show_windows_dialog()
{
    // The dialog activates or closes windows through the frame's title-based calls, so each listed
    // title must match a document title.
    CDlgWindow dialog([this](const QString &title) { activate_by_title(title); },
                      [this](const QStringList &titles) { close_by_titles(titles); }, this);
    // Titles are listed in z-order, the active window first.
    QStringList titles;
    for (QMdiSubWindow *w : windows_in_z_order())
        titles.append(document_title(w));
    dialog.set_titles(titles);
    // Tracked so a language change while the dialog is open retitles it.
    track_dialog(&dialog, kDlgWindows);
    dialog.exec();
}

void CMainFrame::show_options()
{
    CDlgOption dialog(this);
    dialog.set_values(mru_file_->reuse_window(), mru_file_->results_per_page());
    dialog.set_page_copy(mru_file_->page_copy());
    dialog.set_highlight(mru_file_->highlight_search_words());
    dialog.set_restore_topics(mru_file_->restore_topics());
    track_dialog(&dialog, kDlgOptions);
    // A cancelled dialog changes nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    mru_file_->set_reuse_window(dialog.reuse_window());
    mru_file_->set_page_copy(dialog.page_copy());
    mru_file_->set_highlight_search_words(dialog.highlight());
    mru_file_->set_restore_topics(dialog.restore_topics());
    // Page copy takes effect at once in the views as well as being stored.
    CQVXView::set_page_copy_allowed(dialog.page_copy());
    // Results per page is stored and applied only when it changed, and only to the first search
    // window found.
    if (dialog.per_page() != mru_file_->results_per_page()) {
        mru_file_->set_results_per_page(dialog.per_page());
        for (QMdiSubWindow *w : mdi_->subWindowList())
            if (auto *s = qobject_cast<CSearchFrame *>(w)) {
                s->view()->set_per_page(dialog.per_page());
                break;
            }
    }
}

void CMainFrame::show_about()
{
    // The about dialog is made once and kept; if it was destroyed the QPointer is null and a new
    // one is made. Each call centres it on the frame and brings it to the front.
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
    /* the tips of the interface's language ("tips.txt" the English ones,
     * and the fallback) */
    const QString own = language_ == kLangSimplifiedChinese ? QStringLiteral("/tips.zh_CN.txt")
        : language_ == kLangTraditionalChinese              ? QStringLiteral("/tips.zh_TW.txt")
                                                            : QStringLiteral("/tips.txt");
    // Falls back to tips.txt when the language's own file gives no tips.
    QStringList tips = CTipDialog::read_tips(options_.program_dir + own);
    if (tips.isEmpty())
        tips = CTipDialog::read_tips(options_.program_dir + QStringLiteral("/tips.txt"));
    // With no tips at all, the dialog is not shown and only a trace is left.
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
    // The customize dialog lists the tool bar's icon commands followed by any reading commands not
    // already among them, so no id appears twice.
    QList<int> ids = CommandBars::icon_commands();
    for (int id : CReadingCommands::customizable())
        if (!ids.contains(id))
            ids.append(id);
    CCustomizeDialog dialog(commands_->actions(), ids, tool_bar_buttons(), this);
    track_dialog(&dialog, 0);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Accepted shortcuts are applied command by command, then the tool bar's buttons are replaced.
    for (auto [id, keys] : dialog.shortcuts().asKeyValueRange())
        commands_->set_custom_shortcut(id, keys);
    set_tool_bar_buttons(dialog.buttons());
}

void CMainFrame::show_import_dialog()
{
    // An empty user package directory in the options falls back to user_package_dir().
    QString user = options_.user_package_dir;
    if (user.isEmpty())
        user = QString::fromStdString(user_package_dir().string());
    CDlgImport dialog(options_.program_dir + QStringLiteral("/qpk"), user, options_.catalogue_dir, this);
    bool imported = false;
    // The flag is captured by reference; this holds because exec is modal and the dialog is
    // destroyed before the function returns.
    connect(&dialog, &CDlgImport::packages_imported, this, [&imported] { imported = true; });
    dialog.start_scan();
    qvx::res::name_controls(&dialog);
    dialog.exec();
    // The catalogue is read again only when the dialog reported imported packages.
    if (imported)
        index_->reload_catalogue();
}
