/*
 * The topic windows open when the viewer last closed: their addresses,
 * how far each page was scrolled, and which one was active. Kept in the
 * application profile ("State"/"Topics") when the main window closes and
 * opened again at the next start, unless the reader turned the option off
 * (Tools > Options) or the viewer was started by a companion program
 * (which says itself what to show).
 *
 * The record: "QTS1", the number of windows (at most kMaxTopics), for
 * each its address (at most kMaxUrlLength characters) and scroll position,
 * then the index of the active one (-1: none). A record that does not read
 * whole is refused, and the viewer starts as without one.
 */
#ifndef QVX_SHELL_TOPIC_SESSION_H
#define QVX_SHELL_TOPIC_SESSION_H

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

class CMainFrame;

struct TopicSession {
    struct Topic {
        QString url;
        QPointF scroll; /* CSS pixels of the page */
        friend bool operator==(const Topic &, const Topic &) = default;
    };
    static constexpr int kMaxTopics = 64;
    static constexpr int kMaxUrlLength = 4096;

    QList<Topic> topics; /* in the order of the windows' tabs */
    int active = -1;     /* index into topics */

    QByteArray encode() const;
    /* Null for a damaged or foreign record. */
    static std::optional<TopicSession> decode(const QByteArray &record);

    /* The topic windows of `frame` now (those showing a page). */
    static TopicSession capture(const CMainFrame &frame);
    /* Opens the topics in new topic windows of `frame`, each scrolled to
     * its place once its page has loaded, and activates the active one.
     * Returns the number of windows opened. */
    int restore(CMainFrame &frame) const;

    /* The stored record; nothing when none is stored or it is damaged. */
    static std::optional<TopicSession> load();
    /* Stores the record; false when it could not be written. */
    bool save() const;
};

#endif
