/*
 * Builds four small dialogs for the frame. CDlgOption, CDlgWindow and CAboutDlg lay themselves out
 * from a dialog template fetched from the resource manager, then look up their controls by id. Any
 * control the template lacks comes back null, and every use checks the pointer first. CDlgOption
 * keeps its own copy of every value: the setters fill it, and only a validated OK copies values
 * back from the controls. CDlgWindow reports activate and close through callbacks given at
 * construction, and CTipDialog builds its layout in code and keeps its counters in the "Tip"
 * profile section.
 */
#include "small_dialogs.h"

#include "dialog_widgets.h"
#include "dlg_start.h"
#include "frame_ids.h"
#include "resource_manager.h"
#include "resource_text.h"
#include "topic_strings.h"

#include <app_profile.h>

#include <QCheckBox>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace qvx::shell;
using qvx::res::controlById;

namespace {

// Fetches template `id` from the current resource manager; each template-based constructor below
// passes the result straight to apply_dialog_template.
const DLGTEMPLATE *dialog_template(unsigned id) { return GetResourceManager()->LoadDialogTemplate(id); }

} // namespace

/* ---- options ---- */

CDlgOption::CDlgOption(QWidget *parent) : QDialog(parent)
{
    // From here the layout and controls come from the template; each controlById lookup may yield
    // null, and qobject_cast also yields null when the id names a different kind of control.
    qvx::res::apply_dialog_template(this, dialog_template(kDlgOptions));
    setObjectName(QStringLiteral("dlg_%1").arg(kDlgOptions));
    edit_ = qobject_cast<QLineEdit *>(controlById(this, 1055));
    check_ = qobject_cast<QCheckBox *>(controlById(this, 1053));
    copy_check_ = qobject_cast<QCheckBox *>(controlById(this, qvx::shell::kIdcPageCopy));
    highlight_check_ = qobject_cast<QCheckBox *>(controlById(this, qvx::shell::kIdcHighlightWords));
    restore_check_ = qobject_cast<QCheckBox *>(controlById(this, qvx::shell::kIdcRestoreTopics));
    // OK runs try_accept instead of accept, so a refused value can keep the dialog open.
    if (auto *ok = qobject_cast<QPushButton *>(controlById(this, 1))) {
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &CDlgOption::try_accept);
    }
    if (auto *cancel = qobject_cast<QPushButton *>(controlById(this, 2)))
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The plain fields are stored first, so the getters and try_accept fall back on them when the edit
// box or check box is absent.
void CDlgOption::set_values(bool reuse_window, int per_page)
{
    reuse_ = reuse_window;
    per_page_ = per_page;
    if (edit_)
        edit_->setText(QString::number(per_page));
    if (check_)
        check_->setChecked(reuse_window);
}

void CDlgOption::set_page_copy(bool allowed)
{
    page_copy_ = allowed;
    if (copy_check_)
        copy_check_->setChecked(allowed);
}

void CDlgOption::set_highlight(bool on)
{
    highlight_ = on;
    if (highlight_check_)
        highlight_check_->setChecked(on);
}

void CDlgOption::set_restore_topics(bool on)
{
    restore_topics_ = on;
    if (restore_check_)
        restore_check_->setChecked(on);
}

// Without an edit box the stored per_page_ is range-checked instead. Examples: " 7 " trims to 7
// and passes; "abc" or "7.5" fails toInt and gets the whole-number text; "4" or "51" gets the
// range text.
bool CDlgOption::try_accept()
{
    bool number = false;
    const int n = edit_ ? edit_->text().trimmed().toInt(&number) : per_page_;
    // The whole-number test comes first, so a failed parse (n = 0) never reaches the range test
    // and gets the more precise message.
    if (edit_ && !number)
        last_refusal_ = res_string(kStrEnterWholeNumber);
    else if (n < 5 || n > 50)
        last_refusal_ = res_string(kStrResultsPerPage);
    else
        last_refusal_.clear();
    // On refusal a modal warning is shown, then focus returns to the edit with its text selected
    // for retyping; no stored value changes.
    if (!last_refusal_.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Orkan-VX"), last_refusal_, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("options_warning"));
        box.exec();
        if (edit_) {
            edit_->setFocus();
            edit_->selectAll();
        }
        return false;
    }
    // Values are copied from the controls only after validation; a missing control keeps the value
    // last stored through a setter.
    per_page_ = n;
    reuse_ = check_ ? check_->isChecked() : reuse_;
    page_copy_ = copy_check_ ? copy_check_->isChecked() : page_copy_;
    highlight_ = highlight_check_ ? highlight_check_->isChecked() : highlight_;
    restore_topics_ = restore_check_ ? restore_check_->isChecked() : restore_topics_;
    accept();
    return true;
}

/* ---- windows ---- */

CDlgWindow::CDlgWindow(Activate activate, Close close, QWidget *parent)
    : QDialog(parent), activate_(std::move(activate)), close_(std::move(close))
{
    qvx::res::apply_dialog_template(this, dialog_template(kDlgWindows));
    setObjectName(QStringLiteral("dlg_%1").arg(kDlgWindows));
    list_ = qobject_cast<QListWidget *>(controlById(this, 1048));
    // Here ids 2 and 3 are the Activate and Close buttons; only id 1 ends the dialog, through
    // accept.
    activate_button_ = qobject_cast<QPushButton *>(controlById(this, 2));
    close_button_ = qobject_cast<QPushButton *>(controlById(this, 3));
    if (auto *ok = qobject_cast<QPushButton *>(controlById(this, 1))) {
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    if (list_) {
        // Extended selection lets Close take several titles at once, while Activate stays limited
        // to at most one.
        list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        connect(list_, &QListWidget::itemSelectionChanged, this, &CDlgWindow::update_buttons);
        connect(list_, &QListWidget::itemDoubleClicked, this, &CDlgWindow::on_activate);
    }
    if (activate_button_)
        connect(activate_button_, &QPushButton::clicked, this, &CDlgWindow::on_activate);
    if (close_button_)
        connect(close_button_, &QPushButton::clicked, this, &CDlgWindow::on_close);
    // Sets the starting button state: with the list still empty, both Activate and Close are
    // disabled.
    update_buttons();
}

void CDlgWindow::set_titles(const QStringList &titles)
{
    if (!list_)
        return;
    // Replaces every title; with at least one, the first row becomes current and selected, so
    // Activate has a target at once.
    list_->clear();
    list_->addItems(titles);
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
        list_->item(0)->setSelected(true);
    }
    update_buttons();
}

void CDlgWindow::update_buttons()
{
    // Example: three titles with two selected enables Close but not Activate; three titles with
    // none selected enables both, since on_activate uses the current item.
    const bool any = list_ && list_->count() > 0;
    const int selected = list_ ? static_cast<int>(list_->selectedItems().size()) : 0;
    if (activate_button_)
        activate_button_->setEnabled(any && selected <= 1);
    if (close_button_)
        close_button_->setEnabled(any);
}

// Acts on the current item, which need not be selected; the dialog closes even when no callback
// was given.
void CDlgWindow::on_activate()
{
    if (!list_ || !list_->currentItem())
        return;
    const QString title = list_->currentItem()->text();
    if (activate_)
        activate_(title);
    accept();
}

void CDlgWindow::on_close()
{
    if (!list_)
        return;
    // Collects the selected titles in row order before removing any, because each removal shifts
    // the rows below it.
    QStringList titles;
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected())
            titles.append(list_->item(row)->text());
    if (titles.isEmpty())
        return;
    // For each collected title the first row with that text is taken out; takeItem hands ownership
    // back, hence the delete.
    for (const QString &title : titles) {
        for (int row = 0; row < list_->count(); ++row) {
            if (list_->item(row)->text() == title) {
                delete list_->takeItem(row);
                break;
            }
        }
    }
    // The callback runs after the rows are gone and gets the titles in their former row order.
    if (close_)
        close_(titles);
    // The first remaining row is selected again so the buttons keep a target; with no rows left
    // update_buttons disables both.
    list_->clearSelection();
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
        list_->item(0)->setSelected(true);
    }
    update_buttons();
}

/* ---- about ---- */

CAboutDlg::CAboutDlg(QString site, QString mail, std::function<void(const QString &)> open_site, QWidget *parent)
    : QDialog(parent), site_(std::move(site)), mail_(std::move(mail)), open_site_(std::move(open_site))
{
    qvx::res::apply_dialog_template(this, dialog_template(kDlgAbout));
    setObjectName(QStringLiteral("dlg_%1").arg(kDlgAbout));
    // The box deletes itself on close, so a holder must not use its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    picture_ = builtin_picture(kBitmapAbout);
    // The window takes the picture's size, because the link rectangles are fixed pixel positions
    // inside it.
    if (!picture_.isNull())
        setFixedSize(picture_.size());
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The links are painted, not widgets, so their texts are exposed to accessibility through the
    // description.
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
    // Both links are drawn underlined in a fixed blue; the one chosen by Tab also gets a dotted
    // box widened 2 px to the left.
    const QRect rects[2] = {web_link_rect(), mail_link_rect()};
    const QString texts[2] = {site_, mail_};
    for (int i = 0; i < 2; ++i) {
        p.setPen(QColor(0, 84, 166));
        p.drawText(rects[i], Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
        if (focused_link_ == i) {
            p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
            p.drawRect(rects[i].adjusted(-2, 0, 0, 0));
        }
    }
}

void CAboutDlg::mouseMoveEvent(QMouseEvent *event)
{
    // Shows the hand cursor only while over one of the two link rectangles.
    const QPoint pos = event->position().toPoint();
    if (web_link_rect().contains(pos) || mail_link_rect().contains(pos))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QDialog::mouseMoveEvent(event);
}

bool CAboutDlg::release_at(const QPoint &pos)
{
    // The web link goes through the open_site callback with the site string; the mail link opens a
    // mailto: URL. Either one closes the box, while a miss returns false and leaves it open.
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
    // Other buttons, and left releases outside both links, go on to the base class.
    if (event->button() != Qt::LeftButton || !release_at(event->position().toPoint()))
        QDialog::mouseReleaseEvent(event);
}

void CAboutDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        // Tab and Backtab both toggle the focused link; from the start value -1 the first press
        // picks the web link: -1, 0, 1, 0.
        focused_link_ = focused_link_ == 0 ? 1 : 0;
        update();
        return;
    }
    // Return, Enter or Space click the centre of the focused link; before any Tab, focused_link_
    // is -1 and these keys reach QDialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        focused_link_ >= 0) {
        release_at((focused_link_ == 0 ? web_link_rect() : mail_link_rect()).center());
        return;
    }
    QDialog::keyPressEvent(event);
}

void CAboutDlg::changeEvent(QEvent *event)
{
    // Losing activation closes the box, so a click elsewhere dismisses it; this is skipped on the
    // offscreen platform.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() &&
        QGuiApplication::platformName() != QLatin1String("offscreen"))
        close();
    QDialog::changeEvent(event);
}

/* ---- tip of the day ---- */

QStringList CTipDialog::read_tips(const QString &file)
{
    const QFileInfo info(file);
    // A missing path or a directory yields an empty list before any open is tried.
    if (!info.exists() || info.isDir())
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList tips;
    // At most 1 << 20 bytes (1 MiB) are read; anything past that is ignored.
    const QByteArray bytes = f.read(1 << 20);
    for (const QString &line : QString::fromUtf8(bytes).split(u'\n')) {
        const QString tip = line.trimmed();
        // After trimming, lines starting with '#' are skipped as comments.
        if (!tip.isEmpty() && !tip.startsWith(u'#'))
            tips.append(QString(tip).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    }
    return tips;
}

bool CTipDialog::show_at_startup()
{
    // The default 1 applies when the key is absent; a value that does not convert to an int also
    // counts as on, so only a stored integer 0 turns it off.
    const QVariant v = qvx::profile::section(QStringLiteral("Tip")).value(QStringLiteral("StartUp"), 1);
    bool ok = false;
    const int n = v.toInt(&ok);
    return !ok || n != 0;
}

void CTipDialog::set_show_at_startup(bool on)
{
    auto key = qvx::profile::section(QStringLiteral("Tip"));
    key.setValue(QStringLiteral("StartUp"), on ? 1 : 0);
    // sync writes at once, so the choice is kept even if the program ends while the dialog is
    // still open.
    key.sync();
}

CTipDialog::CTipDialog(QStringList tips, QWidget *parent) : QDialog(parent), tips_(std::move(tips))
{
    setObjectName(QStringLiteral("tip_of_the_day"));
    auto key = qvx::profile::section(QStringLiteral("Tip"));
    // A stored index out of range resets to 0; for example, 7 with five tips becomes 0.
    index_ = key.value(QStringLiteral("Next"), 0).toInt();
    if (index_ < 0 || index_ >= tips_.size())
        index_ = 0;
    if (!tips_.isEmpty()) { /* the next time starts with the following tip */
        // The stored index moves on at construction, not at close. Example: with 3 tips and a
        // stored 2, tip 2 is shown and 0 is stored.
        key.setValue(QStringLiteral("Next"), (index_ + 1) % static_cast<int>(tips_.size()));
        key.sync();
    }
    heading_ = new QLabel(this);
    QFont big = heading_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    heading_->setFont(big);
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    text_->setMinimumSize(360, 110);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    startup_ = new QCheckBox(this);
    startup_->setChecked(show_at_startup());
    // Each toggle writes the profile at once rather than on close.
    connect(startup_, &QCheckBox::toggled, this, [](bool on) { set_show_at_startup(on); });
    next_ = new QPushButton(this);
    close_ = new QPushButton(this);
    close_->setDefault(true);
    connect(next_, &QPushButton::clicked, this, &CTipDialog::next_tip);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(text_, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(startup_);
    row->addStretch();
    row->addWidget(next_);
    row->addWidget(close_);
    layout->addLayout(row);
    // All visible text, the first tip included, is set by relocalise, so the same call refreshes
    // everything after a language change.
    relocalise();
}

QString CTipDialog::current_tip() const { return tips_.isEmpty() ? QString() : tips_.value(index_); }

void CTipDialog::next_tip()
{
    if (tips_.isEmpty())
        return;
    // Wraps to the first tip after the last; only the label changes, and the stored "Next" key is
    // left alone.
    index_ = (index_ + 1) % static_cast<int>(tips_.size());
    text_->setText(current_tip());
}

void CTipDialog::relocalise()
{
    setWindowTitle(res_plain_string(kCmdTipOfTheDay));
    heading_->setText(res_string(kStrTipHeading));
    text_->setText(current_tip());
    startup_->setText(res_string(kStrTipShowAtStart));
    next_->setText(res_string(kStrTipNext));
    close_->setText(res_string(kStrTipClose));
}
