#pragma once

#include <QString>

// The program's texts are Chinese. Qt asks for the desktop's general font by a generic name
// ("Sans Serif"), which here is a font without Chinese (DejaVu Sans), and finds the Chinese
// letters in a fallback font: a search through the installed fonts and a second font opened,
// paid at the first Chinese text, before the login window shows. The font configuration, asked
// for that same name with the Chinese language, names the sans-serif it prefers for simplified
// Chinese; the program takes it as its own font, so that one font draws the Chinese and the
// Latin letters, as on a Chinese desktop. A font the user named that has no Chinese stays.

// The family the font configuration gives `family` for simplified Chinese, when that font has
// Chinese letters; empty otherwise.
QString chineseFamilyFor(const QString &family);

// Takes chineseFamilyFor() the application's font family as the application's font.
void applyChineseUiFont();
