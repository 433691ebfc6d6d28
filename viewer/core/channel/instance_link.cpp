/*
 * InstanceLink (instance_link.h): one viewer per user takes the addresses
 * that later starts hand over.
 */
#include "instance_link.h"

#include <QSocketNotifier>

#include <vector>

namespace qvx::shell {

namespace {

bool is_address(const QString &text)
{
    // Both ends apply this test: text must start with "qvfs:" in any letter case and hold no NUL
    // or newline, so a message a sender would refuse is also dropped on receipt.
    return text.startsWith(QLatin1String("qvfs:"), Qt::CaseInsensitive) && !text.contains(u'\0') &&
        !text.contains(u'\n');
}

} // namespace

bool hand_to_running_viewer(const QString &address)
{
    const QByteArray bytes = address.toUtf8();
    // The limit is checked on UTF-8 bytes, since those are what is sent: 2000 characters of three
    // bytes each make 6000 bytes and are refused. False when nobody listens lets this start carry
    // on as the first viewer.
    if (!is_address(address) || static_cast<std::size_t>(bytes.size()) > kMaxInstanceMessage ||
        !platform::dgram_listening(kInstanceChannel))
        return false;
    return platform::dgram_send(kInstanceChannel, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

InstanceLink::InstanceLink(QObject *parent) : QObject(parent) { }

InstanceLink::~InstanceLink()
{
    notifier_.reset();
    listener_.close();
}

bool InstanceLink::listen()
{
    // A second call while the socket is open keeps the existing notifier and reports success.
    if (listener_.is_open())
        return true;
    if (!listener_.bind(kInstanceChannel))
        return false;
    // The notifier needs the descriptor, so it is made only after bind succeeds; the destructor
    // resets it before closing the socket.
    notifier_ = std::make_unique<QSocketNotifier>(listener_.fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &InstanceLink::on_readable);
    return true;
}

void InstanceLink::on_readable()
{
    std::vector<char> message;
    /* everything that waits, without waiting for more */
    while (listener_.receive(message, 0)) {
        // An oversized message is skipped alone; the loop goes on to drain the rest.
        if (message.size() > kMaxInstanceMessage)
            continue;
        const QString address = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
        if (is_address(address))
            emit address_received(address);
    }
    // Checked only after the queue is drained, so messages read before the failure are still
    // delivered.
    if (listener_.error() != 0) {
        /* the socket failed: stop listening rather than spin */
        notifier_.reset();
        listener_.close();
    }
}

} // namespace qvx::shell
