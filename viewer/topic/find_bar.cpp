/*
 * CFindBar: the find bar's widgets, its keys (Enter, Shift+Enter, Esc) and
 * the match count it shows.
 */
#include "find_bar.h"

#include "topic_strings.h"
#include "resource_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

CFindBar::CFindBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("find_bar"));
    caption_ = new QLabel(this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("find_text"));
    edit_->setClearButtonEnabled(true);
    edit_->setMinimumWidth(200);
    previous_ = new QToolButton(this);
    previous_->setObjectName(QStringLiteral("find_previous"));
    previous_->setArrowType(Qt::UpArrow);
    next_ = new QToolButton(this);
    next_->setObjectName(QStringLiteral("find_next"));
    next_->setArrowType(Qt::DownArrow);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("find_count"));
    count_->setMinimumWidth(90);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("find_close"));
    close_->setText(QStringLiteral("\u2715"));
    close_->setAutoRaise(true);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    row->addWidget(caption_);
    row->addWidget(edit_);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(count_);
    row->addStretch(1);
    row->addWidget(close_);

    // Each edit of the text asks for a forward search, so the page is searched while the user
    // types.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString &text) { emit find_requested(text, false); });
    connect(previous_, &QToolButton::clicked, this, [this] { emit find_requested(text(), true); });
    connect(next_, &QToolButton::clicked, this, [this] { emit find_requested(text(), false); });
    connect(close_, &QToolButton::clicked, this, &CFindBar::close_bar);
    relocalise();
    // The bar starts hidden; open shows it.
    hide();
}

QString CFindBar::text() const { return edit_->text(); }

void CFindBar::open()
{
    show();
    edit_->setFocus(Qt::ShortcutFocusReason);
    // Selecting all lets a new search simply type over the last text.
    edit_->selectAll();
}

void CFindBar::show_result(int active, int total)
{
    // The numbers are kept so that relocalise can redraw the count in a new language.
    active_ = active;
    total_ = total;
    count_->setText(result_text());
}

QString CFindBar::result_text() const
{
    // An empty field shows no count at all, even when total_ is 0.
    if (edit_->text().isEmpty())
        return QString();
    if (total_ == 0)
        return res_plain_string(qvx::shell::kStrFindNoMatch);
    // For example, match 2 of 5 shows "2/5".
    return QStringLiteral("%1/%2").arg(active_).arg(total_);
}

void CFindBar::relocalise()
{
    caption_->setText(res_plain_string(qvx::shell::kStrFindCaption));
    previous_->setToolTip(res_plain_string(qvx::shell::kStrFindPrevious));
    next_->setToolTip(res_plain_string(qvx::shell::kStrFindNext));
    count_->setText(result_text());
}

void CFindBar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close_bar();
        return;
    // Return is the main keyboard's key and Enter the keypad's; both search again, backwards when
    // Shift is held.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit find_requested(text(), event->modifiers() & Qt::ShiftModifier);
        return;
    default:
        // Every other key goes to QWidget's handling.
        QWidget::keyPressEvent(event);
    }
}

void CFindBar::close_bar()
{
    // The bar is hidden before closed is sent, so receivers already see it gone.
    hide();
    emit closed();
}
