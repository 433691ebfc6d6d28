/*
 * Accessible names for the controls of a window that have none of their own,
 * taken from what the user sees next to them. The definitions of
 * accessible_names.h.
 */
#include "accessible_names.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDockWidget>
#include <QKeySequenceEdit>
#include <QLabel>

namespace qvx::res {

namespace {

constexpr char kGivenName[] = "qvxGivenAccessibleName";

QString plain(QString text)
{
    text.remove(u'&');
    if (const qsizetype tab = text.indexOf(u'\t'); tab >= 0)
        text.truncate(tab);
    return text.simplified();
}

/* The text of the nearest label before `w` among its siblings. */
QString label_before(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (!parent)
        return {};
    QString text;
    for (const QObject *o : parent->children()) {
        if (o == w)
            return text;
        if (auto *label = qobject_cast<const QLabel *>(o);
            label && !label->text().trimmed().isEmpty() && label->textFormat() != Qt::RichText)
            text = plain(label->text());
        else if (qobject_cast<const QWidget *>(o) && !qobject_cast<const QLabel *>(o))
            text.clear(); /* a label names only the control right after it */
    }
    return {};
}

/* The title of the window or pane around `w`. */
QString enclosing_title(const QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (!w->windowTitle().isEmpty() &&
            (w->isWindow() || qobject_cast<const QDockWidget *>(w) || w->inherits("QMdiSubWindow")))
            return plain(w->windowTitle());
        if (!w->accessibleName().isEmpty() && w->property(kGivenName).isNull())
            return w->accessibleName();
    }
    return {};
}

QString name_for(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (parent && (qobject_cast<const QComboBox *>(parent) || qobject_cast<const QKeySequenceEdit *>(parent)) &&
        !parent->accessibleName().isEmpty())
        return parent->accessibleName();
    if (!w->toolTip().isEmpty())
        return plain(w->toolTip());
    if (auto *button = qobject_cast<const QAbstractButton *>(w); button && !plain(button->text()).isEmpty())
        return {}; /* the button's own text names it */
    if (QString text = label_before(w); !text.isEmpty())
        return text;
    return enclosing_title(w->parentWidget() ? w->parentWidget() : w);
}

} // namespace

void name_controls(QWidget *root)
{
    if (!root)
        return;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : std::as_const(widgets)) {
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (!w->accessibleName().isEmpty() && w->property(kGivenName).isNull())
            continue; /* named by hand */
        const QString name = name_for(w);
        w->setAccessibleName(name);
        w->setProperty(kGivenName, name.isEmpty() ? QVariant() : QVariant(true));
    }
}

} // namespace qvx::res
