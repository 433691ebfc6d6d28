/*
 * CAboutDlg: the about box: its picture, the two links drawn on it, and
 * the mouse and keyboard that follow them.
 */
#include "dlg_about.h"

#include "dialog_widgets.h"
#include "dlg_start.h"
#include "frame_ids.h"
#include "resource_manager.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

using namespace qvx::shell;

// The dialog takes the picture's size when the picture loads and keeps the template's size
// otherwise. WA_DeleteOnClose deletes the dialog when it closes, so a caller must not keep its
// pointer past that. Mouse tracking sends move events without a pressed button, which the hand
// cursor needs. StrongFocus lets the dialog take key presses for the links.
CAboutDlg::CAboutDlg(QString site, QString mail, std::function<void(const QString &)> open_site, QWidget *parent)
    : QDialog(parent), site_(std::move(site)), mail_(std::move(mail)), open_site_(std::move(open_site))
{
    qvx::res::apply_dialog_template(this, GetResourceManager()->LoadDialogTemplate(kDlgAbout));
    setObjectName(QStringLiteral("dlg_%1").arg(kDlgAbout));
    setAttribute(Qt::WA_DeleteOnClose);
    picture_ = builtin_picture(kBitmapAbout);
    if (!picture_.isNull())
        setFixedSize(picture_.size());
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleDescription(site_ + QStringLiteral("  ") + mail_);
}

void CAboutDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!picture_.isNull())
        p.fillRect(rect(), QBrush(picture_));
    QFont link = font();
    link.setUnderline(true);
    p.setFont(link);
    const QRect rects[2] = {web_link_rect(), mail_link_rect()};
    const QString texts[2] = {site_, mail_};
    for (int i = 0; i < 2; ++i) {
        p.setPen(QColor(0, 84, 166));
        p.drawText(rects[i], Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
        // The link that has the keyboard focus gets a dotted frame in the highlight colour,
        // reaching 2 pixels left of its text.
        if (focused_link_ == i) {
            p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
            p.drawRect(rects[i].adjusted(-2, 0, 0, 0));
        }
    }
}

void CAboutDlg::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The cursor becomes a hand only over a link, and moves elsewhere restore the default cursor.
    if (web_link_rect().contains(pos) || mail_link_rect().contains(pos))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QDialog::mouseMoveEvent(event);
}

// A hit on the site link goes through open_site_ when one is set, and a hit on the mail link opens
// a mailto: address with the desktop's handler. Either hit accepts the dialog, which closes it and
// so deletes it. A point outside both links changes nothing and returns false.
bool CAboutDlg::release_at(const QPoint &pos)
{
    if (web_link_rect().contains(pos)) {
        if (open_site_)
            open_site_(site_);
    } else if (mail_link_rect().contains(pos)) {
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + mail_));
    } else {
        return false;
    }
    accept();
    return true;
}

void CAboutDlg::mouseReleaseEvent(QMouseEvent *event)
{
    // A release that is not the left button, or that misses both links, goes to QDialog.
    if (event->button() != Qt::LeftButton || !release_at(event->position().toPoint()))
        QDialog::mouseReleaseEvent(event);
}

void CAboutDlg::keyPressEvent(QKeyEvent *event)
{
    // Tab and Backtab both toggle between the two links. From no focus (-1), the first press picks
    // the site link (0).
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        focused_link_ = focused_link_ == 0 ? 1 : 0;
        update();
        return;
    }
    // Return, Enter and Space act only once a link has focus. They go through release_at at the
    // centre of that link, so the keyboard takes the same path as a click.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        focused_link_ >= 0) {
        release_at((focused_link_ == 0 ? web_link_rect() : mail_link_rect()).center());
        return;
    }
    QDialog::keyPressEvent(event);
}

void CAboutDlg::changeEvent(QEvent *event)
{
    // The box closes when it stops being the active window while shown. This is skipped on the
    // offscreen platform. The base class still sees the event.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() &&
        QGuiApplication::platformName() != QLatin1String("offscreen"))
        close();
    QDialog::changeEvent(event);
}
