/*
 * CQVXApp: what the viewer prepares before its first window and takes
 * down at exit.
 *
 * Construction (in this order): finds the program directory, registers the
 * protocol handler library that lies there and gets its class factory,
 * registers the page viewer and lets it identify itself (the page-document
 * flag), and makes the program directory current (package names in "qvfs:"
 * URLs are resolved against it).
 *
 * init_instance(): the splash (for kSplashMs), the language from
 * "State"/"Language", the built-in resource manager, the document templates
 * "Search" then "QVX", the command line (token 0 names a mailslot: companion
 * mode), the main frame, the search window as the first MDI child, a topic
 * window at the home URL (or at the URL given on the command line), the
 * placement from "State"/"Position", the tip of the day (once the event loop runs).
 *
 * exit_instance(): drains the worker pool (no job of the viewer runs any
 * more), takes the main frame down, unregisters the protocol handler,
 * releases the search engine and deletes the resource manager. The page
 * viewer stays registered.
 *
 * The application object owns the viewer's worker pool (see
 * worker_pool.h) and installs it as the application's pool for as long as
 * it lives.
 */
#ifndef QVX_SHELL_QVX_APP_H
#define QVX_SHELL_QVX_APP_H

#include "protocol_bridge.h"
#include "catalogue.h"
#include "command_line.h"
#include "doc_template.h"
#include "worker_pool.h"

#include <mailslot.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <memory>

class CMainFrame;
class CDlgStart;
namespace qvx::shell {
class InstanceLink;
}

/* The home page of the viewer's own manual. */
inline constexpr char kHomeUrl[] = "qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/index.htm";
/* The same manual in English, the home page when the interface is English
 * and the package is there. */
inline constexpr char kEnglishHomeUrl[] = "qvfs:vx-en.qpk:/Orkan-VX/Orkan-VX_um/index.htm";

/* The home page of a stand-alone start in `language`. */
QString manual_home_url(std::uint32_t language, const QString &program_dir);

class CQVXApp {
public:
    /* What start-up shows besides the main window; tests switch them off. */
    struct StartOptions {
        bool splash = true;
        bool tip_of_the_day = true;
        bool show_main_window = true;
        /* The search engine calls of the catalogue; empty: qvx_se's. */
        std::optional<qvx::shell::IndexEngine> engine;
        /* Where the packages and "qpk.list" lie; empty: the program directory. */
        QString catalogue_dir;
    };

    CQVXApp();
    ~CQVXApp();
    CQVXApp(const CQVXApp &) = delete;
    CQVXApp &operator=(const CQVXApp &) = delete;

    /* False when the program must end (the main frame could not be made).
     * `arguments`: the command line, token 0 first. */
    bool init_instance(const QStringList &arguments, const StartOptions &options);
    bool init_instance(const QStringList &arguments) { return init_instance(arguments, StartOptions()); }
    int exit_instance();

    QString program_dir() const { return program_dir_; }
    QString home_url() const { return home_url_; }
    bool page_documents() const { return page_documents_; }
    bool companion() const { return mailslot_.is_open(); }
    qvx::platform::MailslotServer &mailslot() { return mailslot_; }
    const qvx::shell::CommandLine &command_line() const { return command_line_; }
    CMainFrame *main_frame() const { return main_frame_.get(); }
    /* The address of the command line went to the viewer already running:
     * this start made no main window and ends. */
    bool handed_over() const { return handed_over_; }
    CDlgStart *splash() const { return splash_; }
    const CDocTemplateList &templates() const { return templates_; }
    ProtocolBridge &bridge() { return bridge_; }
    qvx::workers::WorkerPool &workers() { return workers_; }

private:
    void register_templates();

    /* First member: destroyed last, after everything that starts jobs. */
    qvx::workers::WorkerPool workers_;
    QString program_dir_;
    std::filesystem::path index_home_; /* qpk.list and the index store */
    QString home_url_ = QString::fromUtf8(kHomeUrl);
    bool page_documents_ = false;
    bool exited_ = false;
    ProtocolBridge bridge_;
    qvx::platform::MailslotServer mailslot_;
    qvx::shell::CommandLine command_line_;
    CDocTemplateList templates_;
    CDlgStart *splash_ = nullptr; /* deletes itself when its time is up */
    std::unique_ptr<CMainFrame> main_frame_;
    bool handed_over_ = false;
    /* a stand-alone viewer takes the addresses later starts hand over */
    std::unique_ptr<qvx::shell::InstanceLink> instance_link_;
};

#endif
