/*
 * Runs the viewer's start-up and shut-down in a fixed order. The constructor starts the bridge and
 * sets the page-document switch before any view exists. init_instance installs the bridge on the
 * default profile and opens the frame with one home window. exit_instance removes the frame before
 * stopping the bridge.
 */
#include "qvx_app.h"

#include "main_frame.h"
#include "qvx_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineProfile>
#include <trace.h>

CQVXApp::CQVXApp()
{
    program_dir_ = QCoreApplication::applicationDirPath();
    if (!bridge_.start(program_dir_))
        qvx::platform::fs_trace("%s", "linkbridge not available: package pages will not load");
    /* The page viewer component is not part of this build yet: page
     * documents are refused. */
    page_documents_ = false;
    CQVXView::set_page_documents_available(page_documents_);
    QDir::setCurrent(program_dir_);
}

// exit_instance runs twice, from main and then here; the second pass finds nothing left to tear
// down.
CQVXApp::~CQVXApp() { exit_instance(); }

bool CQVXApp::init_instance()
{
    bridge_.install(QWebEngineProfile::defaultProfile());
    main_frame_ = std::make_unique<CMainFrame>();
    main_frame_->set_home_url(home_url_);
    main_frame_->show();
    main_frame_->on_new_window();
    return true;
}

int CQVXApp::exit_instance()
{
    // The frame and its views go first, while the scheme handlers they load through are still
    // installed.
    main_frame_.reset();
    bridge_.stop();
    return 0;
}
