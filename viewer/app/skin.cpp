/*
 * Skins: the Qt style sheets of the program directory, the one chosen kept
 * in the settings, checked before use. The definitions of skin.h.
 */
#include "skin.h"

#include "app_profile.h"
#include "settings_keys.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <trace.h>

namespace qvx::shell {

namespace {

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

} // namespace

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
    const QVariant v = profile::section(settings::state_section()).value(QStringLiteral("Skin"));
    if (!v.isValid())
        return Skin::Light;
    const QString name = v.toString();
    if (name == QLatin1String("Dark"))
        return Skin::Dark;
    if (name == QLatin1String("System"))
        return Skin::System;
    if (name != QLatin1String("Vista"))
        platform::fs_trace("State/Skin holds an unknown skin, the light-blue one is used: %s",
                           name.left(64).toUtf8().constData());
    return Skin::Light;
}

void store_skin(Skin skin)
{
    auto key = profile::section(settings::state_section());
    key.set_value(QStringLiteral("Skin"),
                 skin == Skin::Dark         ? QStringLiteral("Dark")
                     : skin == Skin::System ? QStringLiteral("System")
                                            : QStringLiteral("Vista"));
    key.sync();
}

QString load_skin(const QString &program_dir, Skin skin, bool *ok)
{
    *ok = true;
    if (skin == Skin::System)
        return QString();
    *ok = false;
    const QString path = program_dir + u'/' + skin_file_name(skin);
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || info.size() > kMaxSkinBytes || !file.open(QIODevice::ReadOnly)) {
        platform::fs_trace("skin %s missing or unreadable: system look", path.toUtf8().constData());
        return QString();
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(file.readAll());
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
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(ok ? sheet : QString());
    return ok;
}

} // namespace qvx::shell
