/*
 * show_progress_text: the package line of the progress dialog, cut in the
 * middle to fit and widening the dialog up to its limit.
 */
#include "progress_label.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

// Fits the dialog's width to the text's width between its first-seen width and a limit set by
// kProgressMaxWidth and the screen, stretches the label and bar across it, then cuts the text in
// the middle to fit.
void show_progress_text(QWidget *dialog, QLabel *label, QProgressBar *bar, const QString &text)
{
    if (!dialog || !label)
        return;
    // The first call stores the dialog's width then, and no later call makes it narrower.
    QVariant least = dialog->property("least_width");
    if (!least.isValid()) {
        least = dialog->width();
        dialog->setProperty("least_width", least);
    }
    int widest = kProgressMaxWidth;
    if (const QScreen *screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen())
        widest = qMin(widest, screen->availableGeometry().width() - 2 * kProgressMargin);
    // This keeps the bounds ordered on a screen narrower than the least width.
    widest = qMax(widest, least.toInt());
    const QFontMetrics metrics(label->font());
    const int wanted = metrics.horizontalAdvance(text) + 2 * kProgressMargin + 8;
    // For example, least 400, widest 900 and wanted 1000 give 900.
    const int width = qBound(least.toInt(), wanted, widest);
    if (width != dialog->width())
        dialog->setFixedSize(width, dialog->height());
    const QRect line = label->geometry();
    label->setGeometry(kProgressMargin, line.y(), width - 2 * kProgressMargin, line.height());
    if (bar)
        bar->setGeometry(kProgressMargin, bar->y(), width - 2 * kProgressMargin, bar->height());
    label->setText(metrics.elidedText(text, Qt::ElideMiddle, label->width()));
    // The tool tip is set only when the text was cut.
    label->setToolTip(label->text() == text ? QString() : text);
}
