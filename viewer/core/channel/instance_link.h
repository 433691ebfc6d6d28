/*
 * The link between viewers of one user: a viewer started stand-alone
 * listens on the local channel kInstanceChannel (a datagram socket in the
 * user's private runtime directory, local_dgram.h); a later start with a
 * "qvfs:" address (a link clicked in another program, the desktop's
 * handler) hands the address to it and ends, and the running viewer opens
 * it and comes to the front. One message is one address, UTF-8, at most
 * kMaxInstanceMessage bytes; anything else is ignored.
 */
#ifndef QVX_CHANNEL_INSTANCE_LINK_H
#define QVX_CHANNEL_INSTANCE_LINK_H

#include "local_dgram.h"

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace qvx::shell {

constexpr const char *kInstanceChannel = "viewer-open";
constexpr std::size_t kMaxInstanceMessage = 4096;

/* Hands `address` to the running viewer of this user; false when none
 * listens or it did not take the message (then this start goes on). */
bool hand_to_running_viewer(const QString &address);

/* The listening end, owned by the running viewer. */
class InstanceLink : public QObject {
    Q_OBJECT
public:
    explicit InstanceLink(QObject *parent = nullptr);
    ~InstanceLink() override;

    /* Takes the channel; false when another living viewer holds it. */
    bool listen();
    bool listening() const { return listener_.is_open(); }

signals:
    /* A later start handed this "qvfs:" address over. */
    void address_received(const QString &address);

private:
    void on_readable();

    platform::DgramListener listener_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace qvx::shell

#endif
