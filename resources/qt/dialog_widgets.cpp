/*
 * Qt widgets from dialog templates. The definitions of dialog_widgets.h.
 */
#include "dialog_widgets.h"

#include "resource_manager.h"
#include "window_styles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace qvx::res {

namespace {

// Without this bit, and without WS_CHILD, apply_dialog_template fixes the target's size.
constexpr std::uint32_t kThickFrame = 0x00040000; // resizable border

QString qtext(const std::string &s) { return QString::fromStdString(s); }

// An "&&" pair is an escaped ampersand and is skipped whole, and a final lone "&" has nothing to
// mark, so "Save && Exit" gives false and "&Open" gives true.
bool has_mnemonic(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&'))
                return true;
            ++i;
        }
    }
    return false;
}

// "&&" stays one "&"; a single "&" goes.
QString strip_mnemonic(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // On an "&" with a character after it the loop moves on and appends that character, so
        // "&Open" becomes "Open", "A&&B" becomes "A&B", and a final lone "&" is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out.append(text[i]);
    }
    return out;
}

bool bordered(const DialogControl &c) { return (c.style & style::kBorder) || (c.exStyle & style::kExClientEdge); }

QWidget *make_button(const DialogControl &c, QWidget *parent)
{
    const QString text = qtext(c.title);
    // Only the type bits choose the widget; every type not listed, push buttons and owner-drawn
    // ones included, becomes a QPushButton.
    switch (c.style & style::kBsTypeMask) {
    case style::kBsCheckBox:
    case style::kBsAutoCheckBox:
        return new QCheckBox(text, parent);
    case style::kBs3State:
    case style::kBsAuto3State: {
        auto *box = new QCheckBox(text, parent);
        box->setTristate(true);
        return box;
    }
    case style::kBsRadioButton:
    case style::kBsAutoRadioButton:
        return new QRadioButton(text, parent);
    case style::kBsGroupBox:
        return new QGroupBox(text, parent);
    default: {
        auto *button = new QPushButton(text, parent);
        const std::uint32_t kind = c.style & style::kBsTypeMask;
        // A BS_DEFPUSHBUTTON becomes the dialog's default button; a plain push button loses
        // auto-default so that taking the focus does not make it the default for Enter.
        if (kind == style::kBsDefPushButton) {
            button->setDefault(true);
        } else if (kind == style::kBsPushButton) {
            button->setAutoDefault(false);
        }
        if (kind == style::kBsOwnerDraw || (c.style & (style::kBsIcon | style::kBsBitmap | style::kBsFlat)))
            button->setFlat(true);
        if (c.style & (style::kBsIcon | style::kBsBitmap)) {
            // An image button shows its picture (set by its owner), not its
            // text; the text becomes the tooltip.
            button->setText(QString());
            button->setToolTip(text);
            button->setAccessibleName(text);
        }
        return button;
    }
    }
}

QWidget *make_edit(const DialogControl &c, QWidget *parent)
{
    const bool read_only = c.style & style::kEsReadOnly;
    // Multi-line edits become QPlainTextEdit; all others become QLineEdit with the line-only
    // options below.
    if (c.style & style::kEsMultiLine) {
        auto *edit = new QPlainTextEdit(qtext(c.title), parent);
        edit->setReadOnly(read_only);
        if (!bordered(c))
            edit->setFrameShape(QFrame::NoFrame);
        return edit;
    }
    auto *edit = new QLineEdit(qtext(c.title), parent);
    edit->setReadOnly(read_only);
    edit->setFrame(bordered(c));
    if (c.style & style::kEsPassword)
        edit->setEchoMode(QLineEdit::Password);
    // The pattern accepts only digits, the empty text included; the validator is a child of the
    // edit and goes with it.
    if (c.style & style::kEsNumber)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    if (c.style & style::kEsCenter)
        edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    else if (c.style & style::kEsRight)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

QWidget *make_static(const DialogControl &c, QWidget *parent)
{
    const std::uint32_t kind = c.style & style::kSsTypeMask;
    // Black and etched frames become boxes, etched lines become rules, and every other static kind
    // becomes a label.
    switch (kind) {
    case style::kSsBlackRect:
    case style::kSsBlackFrame:
    case style::kSsEtchedFrame: {
        auto *frame = new QFrame(parent);
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(kind == style::kSsEtchedFrame ? QFrame::Sunken : QFrame::Plain);
        return frame;
    }
    case style::kSsEtchedHorz:
    case style::kSsEtchedVert: {
        auto *rule = new QFrame(parent);
        rule->setFrameShape(kind == style::kSsEtchedHorz ? QFrame::HLine : QFrame::VLine);
        rule->setFrameShadow(QFrame::Sunken);
        return rule;
    }
    default:
        break;
    }
    auto *label = new QLabel(parent);
    // Plain text keeps the caption as written, with no rich-text interpretation;
    // apply_dialog_template may switch it when the label gets a mnemonic.
    label->setTextFormat(Qt::PlainText);
    if (kind != style::kSsIcon && kind != style::kSsBitmap)
        label->setText(qtext(c.title));
    // Only the left, centre and right text kinds wrap; other kinds stay on one line.
    label->setWordWrap(kind == style::kSsLeft || kind == style::kSsCenter || kind == style::kSsRight);
    Qt::Alignment align = Qt::AlignTop;
    if (kind == style::kSsCenter)
        align |= Qt::AlignHCenter;
    else if (kind == style::kSsRight)
        align |= Qt::AlignRight;
    else
        align |= Qt::AlignLeft;
    label->setAlignment(align);
    if (bordered(c))
        label->setFrameShape(QFrame::Box);
    return label;
}

QAbstractItemView::SelectionMode list_selection(std::uint32_t s)
{
    if (s & style::kLbsExtendedSel)
        return QAbstractItemView::ExtendedSelection;
    if (s & style::kLbsMultipleSel)
        return QAbstractItemView::MultiSelection;
    return QAbstractItemView::SingleSelection;
}

QWidget *make_listbox(const DialogControl &c, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setSelectionMode(list_selection(c.style));
    list->setSortingEnabled(c.style & style::kLbsSort);
    if (c.style & style::kLbsMultiColumn) {
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(true);
    }
    if (!bordered(c))
        list->setFrameShape(QFrame::NoFrame);
    return list;
}

QWidget *make_combobox(const DialogControl &c, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    const std::uint32_t kind = c.style & style::kCbsTypeMask;
    // The drop-down and simple kinds have an edit field; any other kind, such as a drop-down list,
    // does not, and its title is then not shown.
    combo->setEditable(kind == style::kCbsDropDown || kind == style::kCbsSimple);
    if (c.style & style::kCbsSort)
        combo->setInsertPolicy(QComboBox::InsertAlphabetically);
    if (combo->isEditable() && !c.title.empty())
        combo->setEditText(qtext(c.title));
    return combo;
}

QWidget *make_treeview(const DialogControl &c, QWidget *parent)
{
    auto *tree = new QTreeWidget(parent);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setRootIsDecorated(c.style & (style::kTvsLinesAtRoot | style::kTvsHasButtons));
    tree->setEditTriggers((c.style & style::kTvsEditLabels) ? QAbstractItemView::EditKeyPressed
                                                            : QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    if (!bordered(c))
        tree->setFrameShape(QFrame::NoFrame);
    return tree;
}

QWidget *make_listview(const DialogControl &c, QWidget *parent)
{
    const auto selection = (c.style & style::kLvsSingleSel) ? QAbstractItemView::SingleSelection
                                                            : QAbstractItemView::ExtendedSelection;
    const auto edit = (c.style & style::kLvsEditLabels) ? QAbstractItemView::EditKeyPressed
                                                        : QAbstractItemView::NoEditTriggers;
    QAbstractItemView *view = nullptr;
    // A report view becomes a QTreeWidget without root decoration, showing rows with columns; the
    // other kinds become a QListWidget, in icon mode only for LVS_ICON.
    if ((c.style & style::kLvsTypeMask) == style::kLvsReport) {
        auto *report = new QTreeWidget(parent);
        report->setRootIsDecorated(false);
        report->setHeaderHidden(c.style & style::kLvsNoColumnHeader);
        view = report;
    } else {
        auto *list = new QListWidget(parent);
        list->setViewMode((c.style & style::kLvsTypeMask) == style::kLvsIcon ? QListView::IconMode
                                                                             : QListView::ListMode);
        view = list;
    }
    view->setSelectionMode(selection);
    view->setEditTriggers(edit);
    if (!bordered(c))
        view->setFrameShape(QFrame::NoFrame);
    return view;
}

QWidget *make_control(const DialogControl &c, QWidget *parent)
{
    // Upper-casing makes the match case-insensitive, so "Button" counts as BUTTON; an unknown
    // class still gets a plain QWidget, so every template control yields one widget.
    const QString cls = qtext(c.className).toUpper();
    if (cls == QLatin1String("BUTTON"))
        return make_button(c, parent);
    if (cls == QLatin1String("EDIT"))
        return make_edit(c, parent);
    if (cls == QLatin1String("STATIC"))
        return make_static(c, parent);
    if (cls == QLatin1String("LISTBOX"))
        return make_listbox(c, parent);
    if (cls == QLatin1String("COMBOBOX"))
        return make_combobox(c, parent);
    if (cls == QLatin1String("SYSTREEVIEW32"))
        return make_treeview(c, parent);
    if (cls == QLatin1String("SYSLISTVIEW32"))
        return make_listview(c, parent);
    if (cls == QLatin1String("SCROLLBAR"))
        return new QScrollBar((c.style & style::kSbsVert) ? Qt::Vertical : Qt::Horizontal, parent);
    if (cls == QLatin1String("MSCTLS_PROGRESS32"))
        return new QProgressBar(parent);
    return new QWidget(parent);
}

bool takes_focus(QWidget *w) { return w->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel *>(w); }

} // namespace

DialogUnits DialogUnits::for_font(const QFont &font)
{
    const QFontMetrics metrics(font);
    // The 52 letters give twice the average width per 26, and the halving rounds up: a width of
    // 338 gives 338 / 26 = 13, then (13 + 1) / 2 = 7, for an average of 6.5.
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogUnits units;
    units.baseX = std::max(1, (width / 26 + 1) / 2);
    units.baseY = std::max(1, metrics.height());
    return units;
}

QRect DialogUnits::to_pixels(int x, int y, int cx, int cy) const
{
    // Horizontal units are quarters of baseX and vertical ones eighths of baseY, rounded to
    // nearest with halves away from zero; with baseX 7, x = 10 gives (70 + 2) / 4 = 18, and x =
    // -10 gives -72 / 4 = -18. Negative sizes become 0.
    auto scale = [](int v, int base, int div) { return (v * base + (v >= 0 ? div / 2 : -div / 2)) / div; };
    return QRect(scale(x, baseX, 4), scale(y, baseY, 8), std::max(0, scale(cx, baseX, 4)),
                 std::max(0, scale(cy, baseY, 8)));
}

QFont template_font(const DialogTemplate &tpl)
{
    // Fields the template does not give keep the application font's values; an empty face or size
    // 0 is left alone too.
    QFont font = QApplication::font();
    if (tpl.hasFont) {
        if (!tpl.fontFace.empty())
            font.setFamily(qtext(tpl.fontFace));
        if (tpl.fontSize > 0)
            font.setPointSize(tpl.fontSize);
    }
    return font;
}

bool apply_dialog_template(QWidget *target, const DialogTemplate &tpl)
{
    if (!target)
        return false;
    const QFont font = template_font(tpl);
    // The units come from the template font, the one the template's coordinates are measured in;
    // the template's x and y are not applied to the target, only its size.
    const DialogUnits units = DialogUnits::for_font(font);
    target->setFont(font);
    target->setWindowTitle(qtext(tpl.caption));
    const QRect frame = units.to_pixels(tpl.x, tpl.y, tpl.cx, tpl.cy);
    target->resize(frame.size());
    // A top-level window without a thick frame keeps the template size; child panes and resizable
    // windows can grow.
    if (!(tpl.style & style::kChild) && !(tpl.style & kThickFrame))
        target->setFixedSize(frame.size());
    if (tpl.style & style::kDisabled)
        target->setEnabled(false);
    // Changing window flags hides a shown window, so they are set only while the target is a
    // window still hidden.
    if (target->isWindow() && !target->isVisible()) {
        // A popup without a caption (about box, splash, progress) has no
        // title bar; a topmost one stays above the others.
        if ((tpl.style & style::kCaption) != style::kCaption)
            target->setWindowFlag(Qt::FramelessWindowHint);
        if (tpl.exStyle & style::kExTopmost)
            target->setWindowFlag(Qt::WindowStaysOnTopHint);
    }

    std::vector<QWidget *> created;
    created.reserve(tpl.controls.size());
    for (const DialogControl &c : tpl.controls) {
        // make_control always returns a widget, so created stays index-aligned with tpl.controls,
        // which the label loop below relies on.
        QWidget *w = make_control(c, target);
        w->setFont(font);
        // control_by_id converts the wanted id the same way, so 65535 and -1 find the same
        // control.
        const int id = static_cast<std::int16_t>(c.id); // 0xFFFF is -1, as the files write it
        w->setProperty(kControlIdProperty, id);
        w->setProperty(kWindowClassProperty, qtext(c.className));
        w->setProperty(kStyleProperty, static_cast<qulonglong>(c.style));
        if (c.resource >= 0)
            w->setProperty(kResourceProperty, c.resource);
        w->setObjectName(QStringLiteral("ctl_%1").arg(c.id));
        QRect r = units.to_pixels(c.x, c.y, c.cx, c.cy);
        if (qobject_cast<QComboBox *>(w)) // the template's height includes the drop-down list
            r.setHeight(w->sizeHint().height());
        w->setGeometry(r);
        // Without WS_TABSTOP a focusable control can still be clicked into but Tab passes it by.
        if (!(c.style & style::kTabStop) && takes_focus(w))
            w->setFocusPolicy(Qt::ClickFocus);
        if (c.style & style::kDisabled)
            w->setEnabled(false);
        // Children added to a widget already shown are not shown by Qt on their own, so visible
        // controls are shown explicitly then.
        if (!(c.style & style::kVisible))
            w->hide();
        else if (target->isVisible())
            w->show();
        created.push_back(w);
    }

    // A label's mnemonic moves the focus to the next control that takes it,
    // as the "&" of a static text does; tab order follows the template.
    QWidget *previous = nullptr;
    for (std::size_t i = 0; i < created.size(); ++i) {
        if (auto *label = qobject_cast<QLabel *>(created[i])) {
            const bool prefix = !(tpl.controls[i].style & style::kSsNoPrefix);
            if (prefix && has_mnemonic(label->text())) {
                QWidget *buddy = nullptr;
                // The buddy is the first control after the label in template order that takes the
                // focus; labels in between are passed over.
                for (std::size_t k = i + 1; k < created.size() && !buddy; ++k)
                    if (takes_focus(created[k]))
                        buddy = created[k];
                if (buddy) {
                    label->setTextFormat(Qt::AutoText);
                    label->setBuddy(buddy);
                } else {
                    // With no control to receive the focus the "&" is removed rather than shown.
                    label->setText(strip_mnemonic(label->text()));
                }
            } else if (prefix) {
                // A label without a mnemonic, such as "A&&B", still has its escaped ampersands
                // reduced to one; SS_NOPREFIX labels keep their text as written.
                label->setText(strip_mnemonic(label->text()));
            }
        }
        if (takes_focus(created[i])) {
            if (previous)
                QWidget::setTabOrder(previous, created[i]);
            previous = created[i];
        }
    }
    return true;
}

bool apply_dialog_template(QWidget *target, const DLGTEMPLATE *tpl)
{
    if (!tpl)
        return false;
    const auto *bytes = reinterpret_cast<const std::byte *>(tpl);
    // The length comes from walking the block, and the parse then checks every read against it; a
    // block that does not parse leaves target untouched and gives false.
    const auto parsed = parse_dialog_template(std::span<const std::byte>(bytes, dialog_template_length(tpl)));
    return parsed && apply_dialog_template(target, *parsed);
}

std::unique_ptr<QDialog> create_dialog(const DLGTEMPLATE *tpl, QWidget *parent)
{
    auto dialog = std::make_unique<QDialog>(parent);
    if (!apply_dialog_template(dialog.get(), tpl))
        return nullptr;
    return dialog;
}

std::unique_ptr<QWidget> create_pane(const DLGTEMPLATE *tpl, QWidget *parent)
{
    auto pane = std::make_unique<QWidget>(parent);
    if (!apply_dialog_template(pane.get(), tpl))
        return nullptr;
    return pane;
}

std::unique_ptr<QDialog> create_dialog(CKRTResourceManager &manager, unsigned id, QWidget *parent)
{
    return create_dialog(manager.LoadDialogTemplate(id), parent);
}

std::unique_ptr<QWidget> create_pane(CKRTResourceManager &manager, unsigned id, QWidget *parent)
{
    return create_pane(manager.LoadDialogTemplate(id), parent);
}

void apply_template_texts(QWidget *target, const DLGTEMPLATE *tpl)
{
    if (!target || !tpl)
        return;
    const auto *bytes = reinterpret_cast<const std::byte *>(tpl);
    const auto parsed = parse_dialog_template(std::span<const std::byte>(bytes, dialog_template_length(tpl)));
    if (!parsed)
        return;
    // Texts are matched to the widgets apply_dialog_template made by control number; positions,
    // styles and the widgets themselves stay.
    target->setWindowTitle(qtext(parsed->caption));
    for (const DialogControl &c : parsed->controls) {
        if (c.id == 0xFFFF)
            continue; // unnumbered texts cannot be told apart
        // An id with no widget gives null, and every cast below then fails, so the entry is
        // skipped.
        QWidget *w = control_by_id(target, c.id);
        const QString text = qtext(c.title);
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // QLabel::setText removes any picture the label shows, so a label with no text that
            // gets none stays as it was.
            if (label->text().isEmpty() && text.isEmpty())
                continue;
            const bool prefix = !(c.style & style::kSsNoPrefix);
            // A label with a buddy keeps its "&" as the mnemonic, as does an SS_NOPREFIX label;
            // other labels lose it, matching how apply_dialog_template set them up.
            label->setText(label->buddy() || !prefix ? text : strip_mnemonic(text));
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            // An image button, whose text was moved to its tooltip, gets the new text as tooltip.
            if (button->text().isEmpty() && !button->toolTip().isEmpty())
                button->setToolTip(text);
            else
                button->setText(text);
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            group->setTitle(text);
        }
    }
}

QWidget *control_by_id(QWidget *dialog, int id)
{
    if (!dialog)
        return nullptr;
    // The wanted id is cut to 16 bits and read as signed, the way the property was stored: 65535
    // becomes -1, 1 stays 1.
    const int wanted = static_cast<std::int16_t>(static_cast<std::uint16_t>(id));
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        const QVariant v = w->property(kControlIdProperty);
        if (v.isValid() && v.toInt() == wanted)
            return w;
    }
    return nullptr;
}

void connect_standard_buttons(QDialog *dialog)
{
    // Controls numbered 1 and 2 act as OK and Cancel: their clicks accept or reject the dialog. A
    // missing one, or one that is not a button, gets no connection.
    if (auto *ok = qobject_cast<QAbstractButton *>(control_by_id(dialog, 1)))
        QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    if (auto *cancel = qobject_cast<QAbstractButton *>(control_by_id(dialog, 2)))
        QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
}

} // namespace qvx::res
