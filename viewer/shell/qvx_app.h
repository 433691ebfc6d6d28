/*
 * CQVXApp: what the viewer prepares before its first window and takes
 * down at exit.
 *
 * Construction finds the program directory, registers the protocol
 * handler library that lies there and gets its class factory, and makes
 * the program directory current (package names in "qvfs:" URLs are
 * resolved against it). init_instance() hands the handler to the browser
 * and opens the main frame at the home URL; exit_instance() unregisters.
 */
#ifndef QVX_SHELL_QVX_APP_H
#define QVX_SHELL_QVX_APP_H

#include "bridge/protocol_bridge.h"

#include <QString>
#include <memory>

class CMainFrame;

/* The home page of the viewer's own manual. */
inline constexpr char kHomeUrl[] = "qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/index.htm";

class CQVXApp {
public:
    CQVXApp();
    ~CQVXApp();
    CQVXApp(const CQVXApp &) = delete;
    CQVXApp &operator=(const CQVXApp &) = delete;

    bool init_instance();
    int exit_instance();

    QString program_dir() const { return program_dir_; }
    QString home_url() const { return home_url_; }
    bool page_documents() const { return page_documents_; }
    CMainFrame *main_frame() const { return main_frame_.get(); }
    ProtocolBridge &bridge() { return bridge_; }

private:
    QString program_dir_;
    QString home_url_ = QString::fromUtf8(kHomeUrl);
    bool page_documents_ = false;
    ProtocolBridge bridge_;
    std::unique_ptr<CMainFrame> main_frame_;
};

#endif
