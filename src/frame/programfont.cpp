/*
 * Asks fontconfig which family it would match for the application's font with the simplified
 * Chinese language. If the matched font holds a Chinese character, that family becomes the
 * application's font.
 */
#include "programfont.h"

#include <QApplication>
#include <QFont>

#include <fontconfig/fontconfig.h>

QString chineseFamilyFor(const QString &family)
{
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return QString();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8 *>("zh-cn"));
    // The configured substitutions and then the default ones are applied to the pattern before
    // matching, so the configured language preferences decide the match.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    QString found;
    if (match) {
        FcCharSet *chars = nullptr;
        FcChar8 *matched = nullptr;
        // "中": a font that has it is taken to carry the program's Chinese texts.
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch
            && FcCharSetHasChar(chars, 0x4E2D)
            && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch)
            found = QString::fromUtf8(reinterpret_cast<const char *>(matched));
        FcPatternDestroy(match);
    }
    return found;
}

void applyChineseUiFont()
{
    QFont font = QApplication::font();
    const QString family = chineseFamilyFor(font.family());
    // Nothing changes when no Chinese-capable font is found, or when the application's font is
    // already that family.
    if (family.isEmpty() || family == font.family())
        return;
    font.setFamilies({ family });
    QApplication::setFont(font);
}
