/*
 * CMainFrame: the viewer's main window: the menu bar (menu 128), the tool
 * bar, the status bar, the four docking panes (contents 1000, keyword index
 * 1001, favorites 136, index results 1003), the tabbed MDI workspace with
 * the search window and the topic windows, the window layout and its
 * persistence, the languages, and the index maintenance behind progress
 * dialog 207.
 *
 * Every text comes from the current resource manager; a language change
 * rebuilds the menus and retitles the panes, the tool bar and open dialogs.
 *
 * Panes, views and dialogs talk to the frame through the calls named after
 * their message numbers in frame_ids.h (open_topic is 1025, ...).
 *
 * The package catalogue is built on a worker thread when the frame is made
 * (it reads every package once for its digest); an index request that
 * comes before it is ready waits behind the progress dialog like one that
 * comes during a rebuild. The user-interface thread never waits for it.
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
#include <QTimer>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace qvx {
class CMruFile;
namespace platform {
class MailslotServer;
}
namespace shell {
class IndexMaintenance;
}
} // namespace qvx

struct IndexHit;
class CAboutDlg;
class CPaneFavor;
class CChildFrame;
class CDlgIndex;
class CPaneResult;
class CDocTemplateList;
class CQVXView;
class CQVXViewSearch;
class CSearchFrame;
class QAction;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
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

    /* ---- private messages ---- */
    /* 1025: opens `url` in a topic window; new_window: always a new one.
     * False for an empty URL. */
    bool open_topic(const QString &url, bool new_window = false);
    /* 1026: the hits of a keyword lookup go to the results pane, which is
     * brought into view unless there is exactly one hit. */
    bool keyword_hits(const QList<IndexHit> &hits);
    /* The command channel's keyword lookup ("keyword" or "keyword:code"):
     * shows the keyword pane and looks the text up there. */
    void keyword_lookup(const QString &text);
    /* 1027: a full-text search; false when it waits for an index rebuild. */
    bool full_text_search(const QString &text);
    /* 1031: activates the first window whose document title is `title`. */
    void activate_by_title(const QString &title);
    /* 1032: closes the windows whose titles are in `titles`, one per entry. */
    void close_by_titles(QStringList titles);
    /* 1036: the open-topic map entry of `view`; closing: remove it. */
    void topic_map_update(CQVXView *view, bool closing);
    /* 1028: the favorites pane's list goes to the settings store, which
     * saves it at once; false when it could not be written (traced; the
     * list stays in the store and is saved again later). */
    bool favorites_back(const qvx::FavoriteList &list);
    /* 1038: adds the search view's selected result to the favorites. */
    bool add_result_to_favorites();
    /* WM_CLOSE with wParam: in companion mode only 888 closes (else: hide). */
    void request_close(int wparam = 0);

    /* ---- commands ---- */
    QAction *command(int id) const { return commands_.value(id); }
    /* A command `id` (run: null for one without a handler, shown disabled;
     * enabled: asked at every update_commands). */
    void add_command(int id, std::function<void()> run, std::function<bool()> enabled = {});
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
    QToolBar *tool_bar() const { return tool_bar_; }
    const QMap<CQVXView *, QString> &open_topics() const { return open_topics_; }

    /* ---- panes and layout ---- */
    QDockWidget *pane(int id) const { return panes_.value(id); }
    QWidget *pane_window(int id) const;
    CPaneFavor *favorites_pane() const;
    void show_pane(int id);
    /* The layout record stored under "StandardLayout": the pane ids and the
     * window state. apply_layout takes only a record holding exactly the
     * four panes; false otherwise (and nothing changes). */
    QByteArray layout_record() const;
    bool apply_layout(const QByteArray &record);
    QByteArray initial_layout() const { return initial_layout_; }
    bool auto_hide() const { return auto_hide_; }

    /* ---- command bars ---- */
    /* The tool bar's buttons in order (0: separator). */
    QList<int> tool_bar_buttons() const { return tool_buttons_; }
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
    qvx::shell::Skin skin() const { return skin_; }
    qvx::CMruFile &mru_file() const { return *mru_file_; }
    void set_home_url(const QString &url) { home_url_ = url; }
    QString home_url() const { return home_url_; }
    bool companion() const;
    bool full_screen() const { return full_screen_; }

    /* ---- index maintenance ---- */
    qvx::shell::Catalogue *catalogue() const { return catalogue_.get(); }
    bool catalogue_ready() const { return catalogue_ != nullptr; }
    bool rebuild_running() const;
    QWidget *progress_dialog() const { return progress_dialog_; }
    /* Timer 1034: notices the end of a rebuild and runs what waited. */
    void poll_rebuild();
    /* The keyword pane needs the index (starts a rebuild when not ready). */
    void request_keywords();

    /* ---- the companion's mailslot (timer 1035) ---- */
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
    void create_commands();
    void create_status_bar();
    void create_panes();
    void create_tool_bar();
    void relocalise();
    void refresh_icons();
    void replace_menu_actions(QMenu *menu);
    void add_view_extras(QMenu *view);
    void ensure_pane_window(int id);
    std::unique_ptr<QWidget> create_favorites_pane(QWidget *dock);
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
    /* The contents pane (1000) and the packages it shows. */
    std::unique_ptr<QWidget> create_contents_pane(QWidget *dock);
    void update_contents_packages();
    bool add_topic_to_favorites();
    void add_search_to_favorites();
    void show_tab_menu(const QPoint &pos);
    void update_caption();
    void save_state();
    void restore_state();
    void start_catalogue();
    void on_catalogue_built();
    /* File > Import documentation...; afterwards the catalogue is read
     * again and the imported packages indexed. */
    void show_import_dialog();
    void reload_catalogue();
    void show_progress();
    void hide_progress();
    void after_maintenance_started(bool started_now);
    void update_progress();
    void reload_keywords();
    std::unique_ptr<QWidget> create_index_pane(QWidget *parent);
    std::unique_ptr<QWidget> create_results_pane(QWidget *parent);

    const CDocTemplateList *templates_;
    Options options_;
    std::unique_ptr<qvx::CMruFile> mru_file_;
    QMdiArea *mdi_ = nullptr;
    QToolBar *tool_bar_ = nullptr;
    QHash<int, QAction *> commands_;
    QHash<int, std::function<bool()>> enablers_;
    QHash<int, QDockWidget *> panes_;
    QHash<int, QPointer<QWidget>> pane_windows_;
    QByteArray initial_layout_;
    bool auto_hide_ = false;
    QList<int> auto_hidden_;
    QToolBar *auto_hide_bar_ = nullptr;
    QList<int> tool_buttons_;
    QHash<int, QKeySequence> custom_shortcuts_;
    QList<QLabel *> status_labels_;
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

    /* Index maintenance. */
    std::unique_ptr<qvx::shell::Catalogue> catalogue_;
    std::future<std::unique_ptr<qvx::shell::Catalogue>> catalogue_future_;
    std::unique_ptr<qvx::shell::IndexMaintenance> maintenance_;
    std::optional<QString> search_before_catalogue_;
    bool keywords_before_catalogue_ = false;
    QPointer<QWidget> progress_dialog_;
    QLabel *progress_package_ = nullptr;
    QProgressBar *progress_bar_ = nullptr;
    QTimer rebuild_timer_;  /* 1034 */
    QTimer mailslot_timer_; /* 1035 */
};

#endif
