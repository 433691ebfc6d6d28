/*
 * CTipDialog: reading "tips.txt", the dialog that shows one tip at a time,
 * and the stored start-up choice and next tip.
 */
#include "dlg_tip.h"

#include "frame_ids.h"
#include "resource_text.h"

#include <app_profile.h>

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace qvx::shell;

// Reads at most 1 MiB, so any text beyond that is ignored. Each line is trimmed, which also drops
// a trailing \r. Empty lines and lines starting with '#' are skipped, and a literal backslash-n
// becomes a line break.
QStringList CTipDialog::read_tips(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists() || info.isDir())
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList tips;
    const QByteArray bytes = f.read(1 << 20);
    for (const QString &line : QString::fromUtf8(bytes).split(u'\n')) {
        const QString tip = line.trimmed();
        if (!tip.isEmpty() && !tip.startsWith(u'#'))
            tips.append(QString(tip).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    }
    return tips;
}

bool CTipDialog::show_at_startup()
{
    // A missing key counts as 1. A value that does not parse as an int also counts as on, so only
    // a numeric 0 turns the tips off.
    const QVariant v = qvx::profile::section(QStringLiteral("Tip")).value(QStringLiteral("StartUp"), 1);
    bool ok = false;
    const int n = v.toInt(&ok);
    return !ok || n != 0;
}

void CTipDialog::set_show_at_startup(bool on)
{
    auto key = qvx::profile::section(QStringLiteral("Tip"));
    // The value is written and synced at once, so each toggle of the check box is kept even if the
    // dialog is never accepted.
    key.set_value(QStringLiteral("StartUp"), on ? 1 : 0);
    key.sync();
}

CTipDialog::CTipDialog(QStringList tips, QWidget *parent) : QDialog(parent), tips_(std::move(tips))
{
    setObjectName(QStringLiteral("tip_of_the_day"));
    auto key = qvx::profile::section(QStringLiteral("Tip"));
    index_ = key.value(QStringLiteral("Next"), 0).toInt();
    // A stored index outside the list, for example after the tips file got shorter, starts again
    // at tip 0.
    if (index_ < 0 || index_ >= tips_.size())
        index_ = 0;
    if (!tips_.isEmpty()) { /* the next time starts with the following tip */
        // Stores the tip after the one shown, wrapping: with 3 tips and Next=2, tip 2 shows and 0
        // is stored. Pressing Next in the dialog does not change the stored value.
        key.set_value(QStringLiteral("Next"), (index_ + 1) % static_cast<int>(tips_.size()));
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
    relocalise();
}

// An empty list gives an empty string.
QString CTipDialog::current_tip() const { return tips_.isEmpty() ? QString() : tips_.value(index_); }

void CTipDialog::next_tip()
{
    if (tips_.isEmpty())
        return;
    // Wraps to the first tip after the last one.
    index_ = (index_ + 1) % static_cast<int>(tips_.size());
    text_->setText(current_tip());
}

void CTipDialog::relocalise()
{
    setWindowTitle(res_plain_string(kCmdTipOfTheDay));
    heading_->setText(res_string(kStrTipHeading));
    // The constructor relies on this line to put the first tip in the label.
    text_->setText(current_tip());
    startup_->setText(res_string(kStrTipShowAtStart));
    next_->setText(res_string(kStrTipNext));
    close_->setText(res_string(kStrTipClose));
}
