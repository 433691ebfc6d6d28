/*
 * CQVXApp: what the viewer prepares before its first window and takes down
 * at exit. The definitions of qvx_app.h.
 */
#include "qvx_app.h"

#include "app_profile.h"
#include "child_frame.h"
#include "command_channel.h"
#include "dlg_start.h"
#include "dlg_tip.h"
#include "failure_report.h"
#include "frame_ids.h"
#include "instance_link.h"
#include "main_frame.h"
#include "mru_file.h"
#include "page_viewer_registration.h"
#include "qvx_view.h"
#include "resource_manager.h"
#include "resource_text.h"
#include "search_frame.h"
#include "settings_keys.h"
#include "topic_error_page.h"
#include "topic_session.h"
#include "user_data.h"
#include "window_placement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QWebEngineProfile>
#include <qvx_se.h>
#include <trace.h>

#include <cerrno>
#include <cstdlib>

using namespace qvx::shell;
using qvx::platform::fs_trace;

namespace {

/* How long the status bar shows a failure. */
constexpr int kFailureShownMs = 15000;

/* The system's default language identifier. */
std::uint32_t system_language()
{
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::Chinese)
        return locale.script() == QLocale::TraditionalChineseScript ? kLangTraditionalChinese : kLangSimplifiedChinese;
    if (locale.language() == QLocale::English)
        return kLangEnglish;
    return kLangSimplifiedChinese;
}

} // namespace

QString manual_home_url(std::uint32_t language, const QString &program_dir)
{
    if (language == kLangEnglish && QFileInfo::exists(program_dir + QStringLiteral("/vx-en.qpk")))
        return QString::fromUtf8(kEnglishHomeUrl);
    return QString::fromUtf8(kHomeUrl);
}

CQVXApp::CQVXApp()
{
    qvx::workers::WorkerPool::set_application(&workers_);
    program_dir_ = QCoreApplication::applicationDirPath();
    if (!bridge_.start(program_dir_))
        fs_trace("%s", "linkbridge not available: package pages will not load");
    page_documents_ = register_page_viewer(program_dir_);
    CQVXView::set_page_documents_available(page_documents_);
    QDir::setCurrent(program_dir_);
    /* An installed program directory is not the user's to write: the index
     * store then lies in the user's data folder (before any engine call). */
    const char *store = std::getenv("QVX_INDEX_STORE");
    if (store && *store)
        index_home_ = store; /* the list goes where the store was pointed */
    else if (!(index_home_ = qvx::shell::index_home(program_dir_.toStdString())).empty() &&
             index_home_ != std::filesystem::path(program_dir_.toStdString()))
        ::setenv("QVX_INDEX_STORE", index_home_.c_str(), 1);
}

CQVXApp::~CQVXApp() { exit_instance(); } /* the pool uninstalls itself */

void CQVXApp::register_templates()
{
    templates_.add(std::make_unique<CDocTemplate>(res_string(kStrSearchTemplate), [this]() -> QMdiSubWindow * {
        return main_frame_ ? main_frame_->new_search_window() : nullptr;
    }));
    templates_.add(std::make_unique<CDocTemplate>(res_string(kStrQvxTemplate), [this]() -> QMdiSubWindow * {
        return main_frame_ ? main_frame_->new_topic_window() : nullptr;
    }));
}

bool CQVXApp::init_instance(const QStringList &arguments, const StartOptions &options)
{
    /* A start with an address while a viewer of this user runs (a link
     * clicked elsewhere): the running one opens it, and this start ends
     * before it shows anything. A companion start (a mailslot) never does. */
    {
        const CommandLine line = CommandLine::parse(arguments);
        const bool companion_start = !qvx::platform::mailslot_channel(line.mailslot.toStdString()).empty();
        if (!line.new_instance && !companion_start && !line.open_url.isEmpty() && !line.embedding &&
            hand_to_running_viewer(line.open_url)) {
            command_line_ = line;
            handed_over_ = true;
            fs_trace("%s", "the address went to the running viewer");
            return true;
        }
    }
    install_missing_topic_pages(bridge_, program_dir_,
                                [this] { return main_frame_ ? main_frame_->language() : kLangSimplifiedChinese; });
    bridge_.install(QWebEngineProfile::defaultProfile());

    if (options.splash) {
        splash_ = new CDlgStart();
        QObject::connect(splash_, &QObject::destroyed, [this] { splash_ = nullptr; });
        splash_->start(kSplashMs);
    }

    /* The language identifier is handed to the main frame; start-up always
     * begins with the built-in resources. */
    std::uint32_t language = system_language();
    if (auto stored = qvx::profile::language())
        language = *stored;
    else if (qvx::profile::binary(qvx::settings::state_section(), qvx::settings::language_value()))
        fs_trace("%s", "State/Language is not 4 bytes long: ignored");
    InstallResourceManager({}, false);

    register_templates();
    home_url_ = manual_home_url(language, program_dir_);

    command_line_ = CommandLine::parse(arguments);
    fs_trace("argc:%d", command_line_.argc);
    if (command_line_.argc > 0) {
        const std::string name = command_line_.mailslot.toStdString();
        fs_trace("%s", name.c_str());
        errno = 0;
        if (mailslot_.create(name, qvx::shell::kChannelMessageMax)) {
            home_url_ = companion_home_url(command_line_.mailslot);
        } else {
            fs_trace("CreateMailslot failed with %d\n", errno ? errno : EINVAL);
        }
    }
    for (const QString &token : command_line_.ignored)
        fs_trace("argument not understood: %s", token.toLocal8Bit().constData());

    if (command_line_.embedding)
        return true;

    CMainFrame::Options frame_options;
    frame_options.program_dir = program_dir_;
    frame_options.catalogue_dir = options.catalogue_dir;
    if (options.catalogue_dir.isEmpty()) {
        /* the user's imported packages, and the list and index store where
         * this user may write */
        frame_options.user_package_dir = QString::fromStdString(qvx::shell::user_package_dir().string());
        frame_options.list_dir = QString::fromStdString(index_home_.string());
    }
    frame_options.mailslot = &mailslot_;
    frame_options.engine = options.engine ? *options.engine : IndexEngine::search_engine();
    main_frame_ = std::make_unique<CMainFrame>(&templates_, std::move(frame_options));
    main_frame_->set_home_url(home_url_);
    qvx::report::set_shower([frame = QPointer<CMainFrame>(main_frame_.get())](const QString &message) {
        if (frame)
            frame->statusBar()->showMessage(message, kFailureShownMs);
    });

    if (!companion()) {
        instance_link_ = std::make_unique<InstanceLink>();
        if (instance_link_->listen()) {
            QObject::connect(instance_link_.get(), &InstanceLink::address_received, main_frame_.get(),
                             [frame = main_frame_.get()](const QString &address) {
                                 frame->open_topic(address, true);
                                 frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
                                 frame->show();
                                 frame->raise();
                                 frame->activateWindow();
                             });
        } else {
            instance_link_.reset(); /* another viewer of this user takes them */
        }
    }

    if (CDocTemplate *search = templates_.FindDocTemplate(QStringLiteral("Search")))
        search->open_document();
    /* The topic windows of the last run come back, unless a companion
     * started the viewer or an address was asked for. */
    const bool restore = !main_frame_->companion() && main_frame_->mru_file().restore_topics();
    const std::optional<TopicSession> session = restore ? TopicSession::load() : std::nullopt;
    if (!command_line_.open_url.isEmpty())
        main_frame_->open_topic(command_line_.open_url, true);
    else if (!session || session->restore(*main_frame_) == 0)
        main_frame_->on_new_window();
    QObject::connect(main_frame_.get(), &CMainFrame::closed, main_frame_.get(), [frame = main_frame_.get()] {
        if (frame->companion())
            return;
        const TopicSession now = frame->mru_file().restore_topics() ? TopicSession::capture(*frame) : TopicSession();
        if (!now.save())
            fs_trace("%s", "the open topic windows could not be saved");
    });

    std::int32_t show = kShowNormal;
    const auto stored = qvx::profile::binary(qvx::settings::state_section(), qvx::settings::position_value());
    std::optional<WindowPlacement> placement;
    if (stored) {
        placement = WindowPlacement::decode(*stored);
        if (!placement)
            fs_trace("%s", "State/Position is not a 44-byte placement record: ignored");
    }
    if (options.show_main_window) {
        if (placement)
            apply_placement(main_frame_.get(), *placement, combine_show(show, placement->show));
        else
            main_frame_->show();
    } else if (placement) {
        main_frame_->setGeometry(placement->normal);
    }
    main_frame_->set_language(language);

    /* The tip's dialog is modal: it opens once the event loop runs, so that
     * the program can already end from inside it. A companion opens none:
     * the moment belongs to the program that asked for help. */
    if (options.tip_of_the_day && command_line_.show_splash && !companion() && CTipDialog::show_at_startup())
        QTimer::singleShot(0, main_frame_.get(), [frame = main_frame_.get()] { frame->run_command(kCmdTipOfTheDay); });
    return true;
}

int CQVXApp::exit_instance()
{
    if (exited_)
        return 0;
    exited_ = true;
    instance_link_.reset();
    /* No job may outlive the engine or the package library: every one has
     * ended before the windows go (a job may use what a window owns) and
     * long before release_se(). A window that starts a job while it closes
     * is refused and does the work itself. */
    workers_.drain();
    /* The answers the jobs posted and no window has taken yet are dropped
     * now, so that what they hold of the engine (a result array) goes back
     * while the engine is still there. */
    if (QCoreApplication::instance())
        QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
    qvx::report::set_shower({});
    main_frame_.reset();
    bridge_.stop();
    release_se();
    mailslot_.close();
    DeleteResourceManager();
    return 0;
}
