/*
 * CMainFrame: the viewer's main window: the menu bar (menu 128), the tool
 * bar, the status bar, the four docking panes, the tabbed MDI workspace
 * with the search window and the topic windows, the window layout and its
 * persistence, the languages, and the index maintenance behind the
 * progress dialog.
 *
 * The frame is the windows and the rules between them; each other concern
 * is a small controller it owns:
 *
 *   CommandTable     the commands (command_table.h); the frame's commands
 *                    themselves, their enablers and the menu actions they
 *                    run are in main_frame_commands.cpp: add a new command
 *                    or key there
 *   CommandBars      the tool bar, its icons and its saved record
 *   DockPanes        the docking panes, their layout record and auto-hide
 *   IndexController  the catalogue, index maintenance, the requests that
 *                    wait for them and the progress dialog
 *   CompanionLink    the companion's mailslot
 *
 * The frame's own code is divided into main_frame.cpp (making and ending
 * the frame, the windows and the open-topic map, the close rules, the
 * saved state), main_frame_commands.cpp and main_frame_language.cpp (the
 * language and the skin, and retitling everything at a change).
 *
 * Every text comes from the current resource manager; a language change
 * rebuilds the menus and retitles the panes, the tool bar and open dialogs.
 *
 * Panes, views and dialogs talk to the frame through the calls under
 * "requests from panes, views and dialogs" below.
 *
 * The frame owns the settings store (CMruFile) for its whole life: loaded
 * when the frame is made, saved when it is destroyed, after its topic
 * windows are gone. Its topic views keep their URL history there.
 */
#ifndef QVX_SHELL_MAIN_FRAME_H
#define QVX_SHELL_MAIN_FRAME_H

#include "catalogue.h"
#include "favorite_record.h"
#include "skin.h"

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace qvx {
class CMruFile;
namespace platform {
class MailslotServer;
}
namespace shell {
class CommandBars;
class CommandTable;
class CompanionLink;
class DockPanes;
class IndexController;
} // namespace shell
} // namespace qvx

struct IndexHit;
class CAboutDlg;
class CPaneFavor;
class CChildFrame;
class CDocTemplateList;
class CQVXView;
class CQVXViewSearch;
class CSearchFrame;
class QAction;
class QDockWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        QString program_dir;                               /* skins, tips.txt, language files */
        QString catalogue_dir;                             /* packages and qpk.list; empty: program_dir */
        QString user_package_dir;                          /* the user's own packages, catalogued too; empty: none */
        QString list_dir;                                  /* qpk.list and the index store; empty: catalogue_dir */
        qvx::platform::MailslotServer *mailslot = nullptr; /* open: companion mode */
        qvx::shell::IndexEngine engine;
    };

    /* Without an index engine in `options` there is no catalogue and no
     * index maintenance (searches run at once). */
    CMainFrame();
    CMainFrame(const CDocTemplateList *templates, Options options, QWidget *parent = nullptr);
    ~CMainFrame() override;

    /* ---- requests from panes, views and dialogs ---- */
    /* Opens `url` in a topic window (the one showing it already, if any);
     * new_window: always a new one. False for an empty URL. */
    bool open_topic(const QString &url, bool new_window = false);
    /* The hits of a keyword lookup go to the results pane, which is
     * brought into view unless there is exactly one hit. */
    bool keyword_hits(const QList<IndexHit> &hits);
    /* The command channel's keyword lookup ("keyword" or "keyword:code"):
     * shows the keyword pane and looks the text up there. */
    void keyword_lookup(const QString &text);
    /* A full-text search; false when it waits for the catalogue or an
     * index rebuild (it runs once they are done). */
    bool full_text_search(const QString &text);
    /* Activates the first window whose document title is `title`. */
    void activate_by_title(const QString &title);
    /* Closes the windows whose titles are in `titles`, one per entry. */
    void close_by_titles(QStringList titles);
    /* Keeps the open-topic map entry of `view` (its URL); closing: removes it. */
    void topic_map_update(CQVXView *view, bool closing);
    /* The favorites pane's list goes to the settings store, which saves it
     * at once; false when it could not be written (traced; the list stays
     * in the store and is saved again later). */
    bool favorites_back(const qvx::FavoriteList &list);
    /* Adds the search view's selected result to the favorites. */
    bool add_result_to_favorites();
    /* Closes the frame. A companion's frame only hides unless `marker` is
     * the close marker (kCloseMarker). */
    void request_close(int marker = 0);

    /* ---- commands ---- */
    QAction *command(int id) const;
    /* Adds command `id` to the command table (run: null for one without a
     * handler, shown disabled; enabled: asked at every update_commands). */
    void add_command(int id, std::function<void()> run, std::function<bool()> enabled = {},
                     std::function<bool()> checked = {});
    /* Runs command `id` when it is enabled; false when not. */
    bool run_command(int id);
    void update_commands();

    /* ---- windows ---- */
    CChildFrame *new_topic_window();
    CSearchFrame *new_search_window();
    CQVXView *active_view() const;
    CQVXViewSearch *active_search_view() const;
    /* The MDI children in z-order, the active one first. */
    QList<QMdiSubWindow *> windows_in_z_order() const;
    static QString document_title(QMdiSubWindow *window);
    QMdiArea *mdi_area() const { return mdi_; }
    QToolBar *tool_bar() const;
    const QMap<CQVXView *, QString> &open_topics() const { return open_topics_; }

    /* ---- panes and layout ---- */
    QDockWidget *pane(int id) const;
    QWidget *pane_window(int id) const;
    CPaneFavor *favorites_pane() const;
    void show_pane(int id);
    /* The layout record stored under "StandardLayout": the pane ids and the
     * window state. apply_layout takes only a record holding exactly the
     * four panes; false otherwise (and nothing changes). */
    QByteArray layout_record() const;
    bool apply_layout(const QByteArray &record);
    QByteArray initial_layout() const;
    bool auto_hide() const;

    /* ---- command bars ---- */
    /* The tool bar's buttons in order (0: separator). */
    QList<int> tool_bar_buttons() const;
    void set_tool_bar_buttons(QList<int> buttons);
    /* The record stored under "CommandBars2"; apply: false for a damaged
     * or foreign record (and nothing changes). */
    QByteArray command_bars_record() const;
    bool apply_command_bars(const QByteArray &record);

    /* ---- language, skin, options ---- */
    unsigned language() const { return language_; }
    /* Language 2052, 1028 or 1033; nothing when it is current unless
     * `force`. A language file that cannot be used keeps the current one. */
    void set_language(unsigned language, bool force = true);
    void set_skin(qvx::shell::Skin skin);
    static void install_qt_words(unsigned language);
    qvx::shell::Skin skin() const { return skin_; }
    qvx::CMruFile &mru_file() const { return *mru_file_; }
    void set_home_url(const QString &url) { home_url_ = url; }
    QString home_url() const { return home_url_; }
    bool companion() const;
    bool full_screen() const { return full_screen_; }

    /* ---- index maintenance ---- */
    qvx::shell::Catalogue *catalogue() const;
    bool catalogue_ready() const { return catalogue() != nullptr; }
    bool rebuild_running() const;
    QWidget *progress_dialog() const;
    /* The rebuild timer's tick: notices the end of a rebuild and runs what
     * waited. */
    void poll_rebuild();
    /* The keyword pane needs the index (starts a rebuild when not ready). */
    void request_keywords();

    /* ---- the companion's mailslot ---- */
    /* One tick: at most one message of the channel (command_channel.h),
     * unless a rebuild runs or the channel is closed. */
    void poll_mailslot();

    /* Template dialogs open now are retitled at a language change. */
    void track_dialog(QWidget *dialog, unsigned template_id);

signals:
    /* The window really closed (not only hidden): the program ends. */
    void closed();
    /* The catalogue is ready (tests). */
    void catalogue_loaded();
    /* A rebuild has ended and what waited for it has run (tests). */
    void rebuild_finished();

public slots:
    void on_home();
    void on_new_window();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    /* main_frame_commands.cpp: the commands and what they run. */
    void create_commands();
    void activate_or_open(bool search);
    void set_text_size(int level);
    void toggle_full_screen();
    void toggle_auto_hide();
    void close_all_but_active();
    void show_windows_dialog();
    void show_options();
    void show_about();
    void show_tip_of_the_day();
    void show_customize();
    void report_bug();
    void help();
    void locate_in_contents();
    bool add_topic_to_favorites();
    void add_search_to_favorites();
    /* File > Import documentation...; afterwards the catalogue is read
     * again and the imported packages indexed. */
    void show_import_dialog();

    /* main_frame_language.cpp: language and skin. */
    void relocalise();
    void add_view_extras(QMenu *view);
    void refresh_icons();

    /* main_frame.cpp */
    void connect_panes();
    void connect_index();
    void connect_companion();
    void show_tab_menu(const QPoint &pos);
    void update_caption();
    void update_contents_packages();
    void reload_keywords();
    /* Shows the manual of the interface's language only (package_names.h)
     * and, when that changed, fills the contents and keyword list again. */
    void follow_manual_language();
    void save_state();
    void restore_state();

    const CDocTemplateList *templates_;
    Options options_;
    std::unique_ptr<qvx::CMruFile> mru_file_;
    /* The controllers; destroyed in the reverse order, before the store. */
    std::unique_ptr<qvx::shell::CommandTable> commands_;
    std::unique_ptr<qvx::shell::IndexController> index_;
    std::unique_ptr<qvx::shell::CommandBars> bars_;
    std::unique_ptr<qvx::shell::DockPanes> panes_;
    std::unique_ptr<qvx::shell::CompanionLink> link_;
    QMdiArea *mdi_ = nullptr;
    unsigned language_ = 2052;
    qvx::shell::Skin skin_ = qvx::shell::Skin::Light;
    QString home_url_;
    bool full_screen_ = false;
    QRect saved_geometry_;
    bool close_marker_ = false;
    bool really_closing_ = false;
    QMap<CQVXView *, QString> open_topics_;
    int text_size_ = 2; /* of every topic view, new ones too */
    QList<QPair<QPointer<QWidget>, unsigned>> tracked_dialogs_;
    QPointer<CAboutDlg> about_;
    /* The query history of the search pane, for the run of the program. */
    std::shared_ptr<QStringList> search_history_ = std::make_shared<QStringList>();
};

#endif
