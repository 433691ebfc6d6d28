/*
 * CPgxFindBar: the find bar's widgets and keys (Enter, Shift+Enter, Esc),
 * and the line that says what the last find came to.
 */
#include "find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

// Builds the bar left to right: the "Find:" label, the text field (stretch 1, so it takes all
// spare width), Previous, Next, the outcome label and the close button. Every widget is a child of
// the bar, so Qt deletes them with it.
CPgxFindBar::CPgxFindBar(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(new QLabel(tr("Find:"), this));
    setObjectName(QStringLiteral("pgx_find_bar"));
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("pgx_find_text"));
    text_->setClearButtonEnabled(true);
    layout->addWidget(text_, 1);
    auto *previous = new QToolButton(this);
    previous->setText(tr("Previous"));
    previous->setToolTip(tr("Previous match (Shift+Enter)"));
    auto *next = new QToolButton(this);
    next->setText(tr("Next"));
    next->setToolTip(tr("Next match (Enter)"));
    auto *close = new QToolButton(this);
    close->setText(QStringLiteral("\u00d7"));
    close->setToolTip(tr("Close (Escape)"));
    outcome_ = new QLabel(this);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(outcome_);
    layout->addWidget(close);

    // Routes the text field's events through eventFilter below before the field sees them, so
    // Enter, Escape and the find keys never reach the line edit itself.
    text_->installEventFilter(this);
    // Both buttons emit find with the field's current text: Next with forward true, Previous with
    // false. The close button's clicked is connected straight to the closed signal.
    connect(next, &QToolButton::clicked, this, [this] { emit find(text_->text(), true); });
    connect(previous, &QToolButton::clicked, this, [this] { emit find(text_->text(), false); });
    connect(close, &QToolButton::clicked, this, &CPgxFindBar::closed);
}

QString CPgxFindBar::text() const { return text_->text(); }

void CPgxFindBar::focus_text()
{
    text_->setFocus();
    text_->selectAll();
}

void CPgxFindBar::set_outcome(const QString &outcome) { outcome_->setText(outcome); }

bool CPgxFindBar::eventFilter(QObject *watched, QEvent *event)
{
    /* Escape, Ctrl+F and F3 are the bar's while its text has the focus,
     * before any shortcut of the host (ShortcutOverride). */
    if (watched == text_ && event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) || key->matches(QKeySequence::Find) ||
            key->matches(QKeySequence::FindNext) || key->matches(QKeySequence::FindPrevious)) {
            event->accept();
            return true;
        }
    }
    if (watched == text_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            emit closed();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Plain Enter searches forward; Shift+Enter (or Shift with keypad Enter) searches
            // backward.
            emit find(text_->text(), !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (key->matches(QKeySequence::FindNext) || key->matches(QKeySequence::FindPrevious)) {
            emit find(text_->text(), key->matches(QKeySequence::FindNext));
            return true;
        }
        // Ctrl+F while the bar already has the focus selects the whole text, so typing replaces
        // it.
        if (key->matches(QKeySequence::Find)) {
            text_->selectAll();
            return true;
        }
    }
    // Other events, and events of any other watched object, go to the base class unchanged.
    return QWidget::eventFilter(watched, event);
}
