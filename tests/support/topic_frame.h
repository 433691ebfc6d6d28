/*
 * A main frame for tests of topic windows: the built-in texts, the qvfs:
 * bridge installed in the browser's default profile, the desktop's
 * programs (http, https, mailto) replaced by a catcher that records what
 * it is handed, and the frame shown. Torn down in the opposite order.
 * DesktopCatcher needs moc: a test that includes this header lists it in
 * its target's sources.
 */
#ifndef QVX_TESTS_SUPPORT_TOPIC_FRAME_H
#define QVX_TESTS_SUPPORT_TOPIC_FRAME_H

#include "main_frame.h"
#include "protocol_bridge.h"
#include "resource_manager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QTest>
#include <QUrl>
#include <QWebEngineProfile>

#include <functional>
#include <memory>
#include <utility>

namespace qvx::test {

/* Stands for the desktop's browser and mail program. */
class DesktopCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class TopicFrame {
public:
    TopicFrame() = default;
    TopicFrame(const TopicFrame &) = delete;
    TopicFrame &operator=(const TopicFrame &) = delete;
    ~TopicFrame() { stop(); }

    /* Everything up to the frame, shown and exposed; false when a step
     * failed. `before_frame` runs after the bridge is installed and before
     * the frame is made (pages of the bridge a test adds). */
    bool start(const std::function<void(ProtocolBridge &)> &before_frame = {})
    {
        if (!InstallResourceManager({}, false))
            return false;
        texts_ = true;
        if (!bridge_.start(QCoreApplication::applicationDirPath()) ||
            !bridge_.install(QWebEngineProfile::defaultProfile()))
            return false;
        for (const char *scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "open");
        if (before_frame)
            before_frame(bridge_);
        frame_ = std::make_unique<CMainFrame>();
        frame_->show();
        return QTest::qWaitForWindowExposed(frame_.get());
    }

    void stop()
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        frame_.reset();
        bridge_.stop();
        if (std::exchange(texts_, false))
            DeleteResourceManager();
    }

    CMainFrame *frame() const { return frame_.get(); }
    ProtocolBridge &bridge() { return bridge_; }

    DesktopCatcher desktop;

private:
    static constexpr const char *kSchemes[] = {"http", "https", "mailto"};
    ProtocolBridge bridge_;
    std::unique_ptr<CMainFrame> frame_;
    bool texts_ = false;
};

} // namespace qvx::test

#endif
