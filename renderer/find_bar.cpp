#include "find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

CPgxFindBar::CPgxFindBar(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(new QLabel(tr("Find:"), this));
    setObjectName(QStringLiteral("pgx_find_bar"));
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("pgx_find_text"));
    m_text->setClearButtonEnabled(true);
    layout->addWidget(m_text, 1);
    auto *previous = new QToolButton(this);
    previous->setText(tr("Previous"));
    previous->setToolTip(tr("Previous match (Shift+Enter)"));
    auto *next = new QToolButton(this);
    next->setText(tr("Next"));
    next->setToolTip(tr("Next match (Enter)"));
    auto *close = new QToolButton(this);
    close->setText(QStringLiteral("\u00d7"));
    close->setToolTip(tr("Close (Escape)"));
    m_outcome = new QLabel(this);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(m_outcome);
    layout->addWidget(close);

    m_text->installEventFilter(this);
    connect(next, &QToolButton::clicked, this, [this] { emit find(m_text->text(), true); });
    connect(previous, &QToolButton::clicked, this, [this] { emit find(m_text->text(), false); });
    connect(close, &QToolButton::clicked, this, &CPgxFindBar::closed);
}

QString CPgxFindBar::text() const { return m_text->text(); }

void CPgxFindBar::focus_text()
{
    m_text->setFocus();
    m_text->selectAll();
}

void CPgxFindBar::set_outcome(const QString &outcome) { m_outcome->setText(outcome); }

bool CPgxFindBar::eventFilter(QObject *watched, QEvent *event)
{
    /* Escape, Ctrl+F and F3 are the bar's while its text has the focus,
     * before any shortcut of the host (ShortcutOverride). */
    if (watched == m_text && event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) || key->matches(QKeySequence::Find) ||
            key->matches(QKeySequence::FindNext) || key->matches(QKeySequence::FindPrevious)) {
            event->accept();
            return true;
        }
    }
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            emit closed();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit find(m_text->text(), !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (key->matches(QKeySequence::FindNext) || key->matches(QKeySequence::FindPrevious)) {
            emit find(m_text->text(), key->matches(QKeySequence::FindNext));
            return true;
        }
        if (key->matches(QKeySequence::Find)) {
            m_text->selectAll();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
