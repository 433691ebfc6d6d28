/*
 * CPgxToolBar, the page viewer's tool bar in the host's frame: its buttons
 * with their icons and tooltips, and the page combo box. The definitions of
 * pgx_toolbar.h.
 */
#include "pgx_toolbar.h"

#include "pgx_commands.h"
#include "resource_manager.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>

/* The icons are compiled into the library. */
static void init_icon_resources()
{
    // The lambda runs only on the first call, because a function-local static is initialised once;
    // later icons reuse the registered resources instead of registering them again.
    static const bool done = [] {
        Q_INIT_RESOURCE(pgxview_icons);
        return true;
    }();
    (void)done;
}

namespace qvx::pgxview {

namespace {

/* The picture in one colour (the theme's pictures are masks). */
QPixmap tinted(const QImage &mask, const QColor &color)
{
    // The premultiplied ARGB copy gives the painter an alpha channel that the composition below
    // keeps.
    QImage image = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // With SourceIn, each pixel takes the fill colour at the mask's own alpha: transparent pixels
    // stay transparent, and the shape comes out in one colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    return QPixmap::fromImage(image);
}

/* A stand-in picture when the theme was not there at build time: the
 * button's number in a box. */
QImage stand_in(std::size_t index)
{
    // The image is 24 by 24 pixels, the tool bar's icon size. The box from 2 to 21 leaves a
    // margin, and the text is the button's position counted from 1, so index 0 shows "1" and the
    // find button, index 15, shows "16".
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawRect(2, 2, 19, 19);
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(index + 1));
    return image;
}

QString tooltip(int command)
{
    std::string text;
    CKRTResourceManager strings(qvx::res::page_viewer_module());
    // The string number is the command number; for example, ID_ZOOM_IN looks up string 32777. A
    // string that does not load gives an empty tooltip.
    if (strings.LoadString(text, static_cast<unsigned>(command)))
        return QString::fromStdString(text);
    return {};
}

} // namespace

QIcon button_icon(std::size_t index, const QPalette &palette)
{
    const QColor normal = palette.color(QPalette::Active, QPalette::ButtonText);
    const QColor hot = palette.color(QPalette::Active, QPalette::Link);
    QColor disabled = normal;
    // Alpha 80 of 255 leaves the disabled picture about a third opaque.
    disabled.setAlpha(80);
    init_icon_resources();
    // Any index past the fifteen buttons takes the find button's entry, not only index 15.
    const ButtonInfo &info = index < kButtons.size() ? kButtons.at(index) : kFindButton;
    // The file is chosen by icon_normal; for example, the first button loads 213.png. The hot and
    // disabled states are tints of this one picture.
    QImage mask(QStringLiteral(":/pgxview/icons/%1.png").arg(info.icon_normal));
    if (mask.isNull())
        mask = stand_in(index);
    QIcon icon;
    const QImage sharp(QStringLiteral(":/pgxview/icons/%1@2x.png").arg(info.icon_normal));
    // Null pictures are skipped, so without an @2x file the icon has only the normal size, and the
    // numbered box is made only for that size.
    for (const QImage &picture : {mask, sharp}) {
        if (picture.isNull())
            continue;
        icon.addPixmap(tinted(picture, normal), QIcon::Normal);
        icon.addPixmap(tinted(picture, hot), QIcon::Active);
        icon.addPixmap(tinted(picture, disabled), QIcon::Disabled);
    }
    return icon;
}

CPgxToolBar::CPgxToolBar(int page_count, QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("pgx_toolbar_%1").arg(kToolBarId));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(24, 24));
    setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        const int command = kButtons[i].command;
        // Buttons are added in kButtons order, so the tool bar shows them in the table's order.
        QAction *action = addAction(button_icon(i, palette()), tooltip(command));
        // The property keeps the position in kButtons, which changeEvent needs to draw the icon
        // again. The data keeps the command, which button() searches for.
        action->setProperty("pgxIconIndex", int(i));
        action->setObjectName(QStringLiteral("cmd_%1").arg(command));
        action->setData(command);
        action->setToolTip(tooltip(command));
        // The command is captured by value, so each action emits its own number.
        connect(action, &QAction::triggered, this, [this, command] { emit command_triggered(command); });
    }

    /* The page combo box, after the buttons, 15 average characters wide. */
    page_box_ = new QComboBox(this);
    page_box_->setObjectName(QStringLiteral("pgx_page_box"));
    // The width is 15 average character widths plus 24 pixels; with an average width of 7 pixels,
    // that is 129.
    page_box_->setMinimumWidth(QFontMetrics(page_box_->font()).averageCharWidth() * 15 + 24);
    page_box_->setMaxVisibleItems(20);
    // For 3 pages, the entries are "1/3", "2/3" and "3/3"; entry i is page i + 1.
    for (int page = 1; page <= page_count; ++page)
        page_box_->addItem(QStringLiteral("%1/%2").arg(page).arg(page_count));
    if (page_count > 0)
        page_box_->setCurrentIndex(0);
    addWidget(page_box_);

    /* Find, after the page box. */
    QAction *find = addAction(button_icon(kButtons.size(), palette()), tooltip(ID_FIND));
    find->setProperty("pgxIconIndex", int(kButtons.size()));
    find->setObjectName(QStringLiteral("cmd_%1").arg(ID_FIND));
    find->setData(int(ID_FIND));
    find->setToolTip(tooltip(ID_FIND));
    connect(find, &QAction::triggered, this, [this] { emit command_triggered(ID_FIND); });
    connect(page_box_, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        page_box_->setCurrentIndex(index);
        // notify_ is a QPointer, so a destroyed window reads as null and no event is sent.
        // sendEvent is synchronous, so the page changes before the popup is hidden.
        if (notify_) {
            PgxGotoPageEvent event(index + 1);
            QCoreApplication::sendEvent(notify_, &event);
        }
        page_box_->hidePopup();
    });

    /* The rules at the start: nothing before page 1, nothing after a
     * single page, no page history yet. */
    enable(kBackwardGroup, false);
    // With 5 pages, only the backward group and the two history buttons start disabled; with 0 or
    // 1 page, the forward group is disabled as well.
    if (page_count <= 1)
        enable(kForwardGroup, false);
    enable(ID_HISTORY_BACK, false);
    enable(ID_HISTORY_FORWARD, false);
}

void CPgxToolBar::changeEvent(QEvent *event)
{
    QToolBar::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    for (QAction *action : actions()) {
        const QVariant index = action->property("pgxIconIndex");
        // The combo box's widget action from addWidget has no such property, so it is skipped.
        if (index.isValid())
            action->setIcon(button_icon(static_cast<std::size_t>(index.toInt()), palette()));
    }
}

QAction *CPgxToolBar::button(int command) const
{
    // The combo box's widget action carries no data; the isValid test keeps it from matching.
    for (QAction *action : actions())
        if (action->data().toInt() == command && action->data().isValid())
            return action;
    // Null when no action has the command, for example ID_DOC_PROPERTIES; enable then does
    // nothing.
    return nullptr;
}

void CPgxToolBar::enable(int command, bool enabled)
{
    if (QAction *action = button(command))
        action->setEnabled(enabled);
}

} // namespace qvx::pgxview
