/*
 * TopicSession: the open topic windows captured at close, encoded into the
 * profile, and opened again at the next start.
 */
#include "topic_session.h"

#include "app_profile.h"
#include "child_frame.h"
#include "main_frame.h"
#include "qvx_page.h"
#include "qvx_view.h"
#include "settings_keys.h"

#include <QDataStream>
#include <QIODevice>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWebEnginePage>

namespace {

constexpr quint32 kSessionMagic = 0x51545331; /* "QTS1" */

} // namespace

QByteArray TopicSession::encode() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version is fixed so that encode and decode lay out QString and QPointF the same
    // way under any Qt release.
    out.setVersion(QDataStream::Qt_6_0);
    out << kSessionMagic << quint32(topics.size());
    for (const Topic &topic : topics)
        out << topic.url << topic.scroll;
    out << qint32(active);
    return bytes;
}

std::optional<TopicSession> TopicSession::decode(const QByteArray &record)
{
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    // The count is checked before the loop, so a corrupt record cannot drive more than 64 reads.
    if (in.status() != QDataStream::Ok || magic != kSessionMagic || count > quint32(kMaxTopics))
        return std::nullopt;
    TopicSession session;
    for (quint32 i = 0; i < count; ++i) {
        Topic topic;
        in >> topic.url >> topic.scroll;
        // Each address must be non-empty and at most 4096 characters, the same limits capture
        // applies.
        if (in.status() != QDataStream::Ok || topic.url.isEmpty() || topic.url.size() > kMaxUrlLength)
            return std::nullopt;
        session.topics.append(topic);
    }
    qint32 active = -1;
    in >> active;
    // Trailing bytes reject the record, and active must lie in -1..count-1. With 2 topics, an
    // active value of 2 is refused.
    if (in.status() != QDataStream::Ok || !in.atEnd() || active < -1 || active >= qint32(count))
        return std::nullopt;
    session.active = active;
    return session;
}

TopicSession TopicSession::capture(const CMainFrame &frame)
{
    TopicSession session;
    QMdiSubWindow *active = frame.mdi_area()->activeSubWindow();
    // A topic past the 64-window cap is skipped, not stopped at, so the loop still runs over the
    // remaining windows without adding them.
    for (QMdiSubWindow *window : frame.mdi_area()->subWindowList(QMdiArea::CreationOrder)) {
        auto *topic = qobject_cast<CChildFrame *>(window);
        if (!topic || session.topics.size() >= kMaxTopics)
            continue;
        const QString url = topic->view()->document_url();
        if (url.isEmpty() || url == QLatin1String("about:blank") || url.size() > kMaxUrlLength)
            continue;
        // active is the index among the kept topics. With a blank first window and the active
        // window second, active becomes 0.
        if (window == active)
            session.active = int(session.topics.size());
        session.topics.append({url, topic->view()->page()->scrollPosition()});
    }
    return session;
}

int TopicSession::restore(CMainFrame &frame) const
{
    QMdiSubWindow *activate = nullptr;
    for (qsizetype i = 0; i < topics.size(); ++i) {
        CChildFrame *window = frame.new_topic_window();
        CQVXView *view = window->view();
        if (i == active)
            activate = window;
        const QPointF scroll = topics[i].scroll;
        if (!scroll.isNull()) {
            /* once, when the page has loaded */
            auto *once = new QObject(view);
            QObject::connect(view->page(), &QWebEnginePage::loadFinished, once, [once, view, scroll](bool ok) {
                once->deleteLater();
                if (ok)
                    view->page()->runJavaScript(
                        QStringLiteral("window.scrollTo(%1, %2)").arg(scroll.x()).arg(scroll.y()));
            });
        }
        // Navigation comes after the connection so the first load is not missed.
        view->navigate(topics[i].url);
    }
    if (activate)
        frame.mdi_area()->setActiveSubWindow(activate);
    return int(topics.size());
}

std::optional<TopicSession> TopicSession::load()
{
    const auto record = qvx::profile::binary(qvx::settings::state_section(), qvx::settings::topics_value());
    // A missing record and a damaged one both give nullopt.
    return record ? decode(*record) : std::nullopt;
}

bool TopicSession::save() const
{
    return qvx::profile::write_binary(qvx::settings::state_section(), qvx::settings::topics_value(), encode());
}
