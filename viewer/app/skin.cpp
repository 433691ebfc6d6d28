/*
 * Skins: the Qt style sheets of the program directory, the one chosen kept
 * in the settings, checked before use. The definitions of skin.h.
 */
#include "skin.h"

#include "app_profile.h"
#include "settings_keys.h"

#include <QApplication>
#include <QStyle>
#include <QToolTip>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <trace.h>

namespace qvx::shell {

namespace {

// A file larger than 1 << 20 bytes (1 MiB) is refused before it is read.
constexpr qint64 kMaxSkinBytes = 1 << 20;

bool braces_balance(const QString &text)
{
    int depth = 0;
    bool in_comment = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (in_comment) {
            if (c == u'*' && i + 1 < text.size() && text[i + 1] == u'/') {
                in_comment = false;
                ++i;
            }
            continue;
        }
        if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
            in_comment = true;
            ++i;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth < 0) {
            return false;
        }
    }
    return depth == 0 && !in_comment;
}

/* One colour per role, the same in every colour group, then the grey of
 * disabled text. */
struct RoleColour {
    QPalette::ColorRole role;
    QColor colour;
};

// setColor without a group sets the colour in every group. The disabled text roles are written
// afterwards so they override that; in the other order they would be overwritten.
QPalette make_palette(std::initializer_list<RoleColour> roles, const QColor &disabled_text)
{
    QPalette palette;
    for (const RoleColour &r : roles)
        palette.setColor(r.role, r.colour);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled_text);
    return palette;
}

} // namespace

QPalette skin_palette(Skin skin)
{
    switch (skin) {
    case Skin::Light:
        return make_palette(
            {{QPalette::Window, QColor(240, 245, 251)},      {QPalette::WindowText, QColor(30, 45, 66)},
             {QPalette::Base, QColor(255, 255, 255)},        {QPalette::AlternateBase, QColor(241, 244, 252)},
             {QPalette::Text, QColor(30, 45, 66)},           {QPalette::PlaceholderText, QColor(96, 106, 120)},
             {QPalette::Button, QColor(232, 240, 249)},      {QPalette::ButtonText, QColor(30, 45, 66)},
             {QPalette::BrightText, QColor(255, 255, 255)},  {QPalette::Light, QColor(255, 255, 255)},
             {QPalette::Midlight, QColor(214, 228, 243)},    {QPalette::Mid, QColor(155, 183, 211)},
             {QPalette::Dark, QColor(120, 140, 165)},        {QPalette::Shadow, QColor(90, 100, 115)},
             {QPalette::Highlight, QColor(38, 98, 168)},     {QPalette::HighlightedText, QColor(255, 255, 255)},
             {QPalette::Link, QColor(24, 76, 153)},          {QPalette::LinkVisited, QColor(100, 40, 140)},
             {QPalette::ToolTipBase, QColor(255, 255, 225)}, {QPalette::ToolTipText, QColor(30, 30, 30)}},
            QColor(130, 140, 155));
    case Skin::Dark:
        return make_palette(
            {{QPalette::Window, QColor(37, 40, 46)},        {QPalette::WindowText, QColor(220, 225, 232)},
             {QPalette::Base, QColor(28, 30, 34)},          {QPalette::AlternateBase, QColor(45, 49, 56)},
             {QPalette::Text, QColor(220, 225, 232)},       {QPalette::PlaceholderText, QColor(150, 158, 170)},
             {QPalette::Button, QColor(52, 58, 68)},        {QPalette::ButtonText, QColor(220, 225, 232)},
             {QPalette::BrightText, QColor(255, 255, 255)}, {QPalette::Light, QColor(90, 96, 108)},
             {QPalette::Midlight, QColor(58, 66, 80)},      {QPalette::Mid, QColor(70, 76, 88)},
             {QPalette::Dark, QColor(20, 22, 26)},          {QPalette::Shadow, QColor(0, 0, 0)},
             {QPalette::Highlight, QColor(58, 100, 160)},   {QPalette::HighlightedText, QColor(255, 255, 255)},
             {QPalette::Link, QColor(120, 180, 255)},       {QPalette::LinkVisited, QColor(190, 160, 255)},
             {QPalette::ToolTipBase, QColor(45, 49, 56)},   {QPalette::ToolTipText, QColor(220, 225, 232)}},
            QColor(120, 126, 138));
    case Skin::System:
        break;
    }
    // The system look takes the current style's standard palette, or a default QPalette when no
    // style exists.
    return QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
}

QString skin_file_name(Skin skin)
{
    switch (skin) {
    case Skin::Light:
        return QStringLiteral("Vista.qss");
    case Skin::Dark:
        return QStringLiteral("Dark.qss");
    case Skin::System:
        break;
    }
    return QString();
}

Skin stored_skin()
{
    // A missing key yields an invalid QVariant, which means the light skin.
    const QVariant v = profile::section(settings::state_section()).value(QStringLiteral("Skin"));
    if (!v.isValid())
        return Skin::Light;
    const QString name = v.toString();
    if (name == QLatin1String("Dark"))
        return Skin::Dark;
    if (name == QLatin1String("System"))
        return Skin::System;
    // "Vista" is the stored name of the light skin. Any other unknown name is traced, cut to 64
    // characters, and falls back to light.
    if (name != QLatin1String("Vista"))
        platform::fs_trace("State/Skin holds an unknown skin, the light-blue one is used: %s",
                           name.left(64).toUtf8().constData());
    return Skin::Light;
}

void store_skin(Skin skin)
{
    auto key = profile::section(settings::state_section());
    // Light is written as "Vista", the name stored_skin reads back.
    key.set_value(QStringLiteral("Skin"),
                 skin == Skin::Dark         ? QStringLiteral("Dark")
                     : skin == Skin::System ? QStringLiteral("System")
                                            : QStringLiteral("Vista"));
    // sync writes the choice at once instead of waiting for the profile to be flushed later.
    key.sync();
}

QString load_skin(const QString &program_dir, Skin skin, bool *ok)
{
    *ok = true;
    // The system look needs no file: an empty sheet with ok true, unlike the empty sheet with ok
    // false that marks a failure.
    if (skin == Skin::System)
        return QString();
    *ok = false;
    const QString path = program_dir + u'/' + skin_file_name(skin);
    const QFileInfo info(path);
    QFile file(path);
    // The size is checked before opening, so an oversized file is never read.
    if (!info.isFile() || info.size() > kMaxSkinBytes || !file.open(QIODevice::ReadOnly)) {
        platform::fs_trace("skin %s missing or unreadable: system look", path.toUtf8().constData());
        return QString();
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(file.readAll());
    // Invalid UTF-8 or unbalanced braces reject the whole sheet.
    if (utf8.hasError() || !braces_balance(text)) {
        platform::fs_trace("skin %s is damaged: system look", path.toUtf8().constData());
        return QString();
    }
    *ok = true;
    return text;
}

bool apply_skin(const QString &program_dir, Skin skin)
{
    bool ok = false;
    const QString sheet = load_skin(program_dir, skin, &ok);
    // Without a QApplication (for example a core application) nothing is applied, but the load
    // result is still returned.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        /* the palette first: the sheet's palette(...) colours come from it */
        const QPalette palette = skin_palette(ok ? skin : Skin::System);
        QApplication::setPalette(palette);
        QToolTip::setPalette(palette);
        app->setStyleSheet(ok ? sheet : QString());
    }
    return ok;
}

} // namespace qvx::shell
