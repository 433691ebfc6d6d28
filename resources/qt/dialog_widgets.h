// Qt widgets from dialog templates. Each control of a template becomes the
// widget its window class names, placed from dialog units with the base
// units of the dialog's font, with its caption and the style bits that
// change what the user sees or can do (hidden, disabled, read-only,
// password, selection modes, borders, button kinds).
//
// Every control carries its number (property kControlIdProperty, and the
// objectName "ctl_<n>" with n the unsigned 16-bit number), its window class
// (kWindowClassProperty), its style (kStyleProperty) and, for a title given
// as a resource number, that number (kResourceProperty).
//
// Window classes: "BUTTON" (push, default, check, 3-state, radio, group
// box; owner-drawn and image buttons become flat push buttons, image buttons
// with their text as tooltip), "EDIT",
// "STATIC" (text, icon/bitmap placeholders, frames and rules), "LISTBOX",
// "COMBOBOX", "SysTreeView32", "SysListView32", "SCROLLBAR",
// "msctls_progress32"; any other class becomes a plain QWidget.
#ifndef QVX_RESOURCES_QT_DIALOG_WIDGETS_H
#define QVX_RESOURCES_QT_DIALOG_WIDGETS_H

#include "dialog_template.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

class QDialog;
class CKRTResourceManager;

namespace qvx::res {

inline constexpr char kControlIdProperty[] = "qvxControlId";
inline constexpr char kWindowClassProperty[] = "qvxWindowClass";
inline constexpr char kStyleProperty[] = "qvxStyle";
inline constexpr char kResourceProperty[] = "qvxResource";

// Dialog units of a font: horizontal units are a quarter of the average
// character width, vertical units an eighth of the character height.
struct DialogUnits {
    int baseX = 6;
    int baseY = 13;

    static DialogUnits for_font(const QFont &font);
    QRect to_pixels(int x, int y, int cx, int cy) const;
};

// The font a template asks for (its face and point size; the application
// font when the template has none).
QFont template_font(const DialogTemplate &tpl);

// Gives target the template's font, title and size and creates its
// controls as children. Returns false when the template is unusable.
bool apply_dialog_template(QWidget *target, const DialogTemplate &tpl);
bool apply_dialog_template(QWidget *target, const DLGTEMPLATE *tpl);

// A modal-capable dialog from a template (caller owns it).
std::unique_ptr<QDialog> create_dialog(const DLGTEMPLATE *tpl, QWidget *parent = nullptr);

// A pane: a plain child widget from a template (for WS_CHILD templates).
std::unique_ptr<QWidget> create_pane(const DLGTEMPLATE *tpl, QWidget *parent = nullptr);

// The same, with the template taken from a manager by dialog number; null
// when the manager has no such dialog.
std::unique_ptr<QDialog> create_dialog(CKRTResourceManager &manager, unsigned id, QWidget *parent = nullptr);
std::unique_ptr<QWidget> create_pane(CKRTResourceManager &manager, unsigned id, QWidget *parent = nullptr);

// Re-localises widgets made from a template of the same number in another
// language: the title and the texts of labels, buttons and group boxes are
// taken from tpl by control number; what the user typed or chose stays.
// Controls the template does not name keep their texts.
void apply_template_texts(QWidget *target, const DLGTEMPLATE *tpl);

// The first control below dialog whose number is id (-1 and 0xFFFF are the
// same number), or null.
QWidget *control_by_id(QWidget *dialog, int id);

// The control `id` of `pane` as a T; made (empty, numbered id) when the
// pane's template has none of that kind, so a pane works with any template.
template <typename T> T *control(QWidget *pane, int id)
{
    if (auto *w = qobject_cast<T *>(control_by_id(pane, id)))
        return w;
    auto *w = new T(pane);
    w->setObjectName(QStringLiteral("ctl_%1").arg(id));
    w->setProperty(kControlIdProperty, id);
    return w;
}

// Wires the buttons numbered 1 and 2 to accept() and reject().
void connect_standard_buttons(QDialog *dialog);

} // namespace qvx::res

#endif
