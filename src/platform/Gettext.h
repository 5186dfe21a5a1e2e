#pragma once

#include <QString>

class QWidget;

// Translation through GNU gettext catalogues: the text domain "Brondalo" in
// <locale folder>/<code>/LC_MESSAGES/Brondalo.mo, switchable at run time
// without system locales.

// The translation of an English text in the language current at the time
// of the call; the text itself when the catalogue lacks it. The text is UTF-8.
QString _(const char* text);
QString _(const QString& text);

// The folder holding the catalogues; by default "locale" beside the
// program's executable.
void SetLocaleFolder(const QString& folder);
QString LocaleFolder();

// Chooses the language by code: "de_DE" falls back to "de" where only that
// catalogue exists; an empty code takes LANG (".UTF-8" and "@..." stripped);
// "C", "POSIX" and "en" mean English (no catalogue). A code without a
// catalogue leaves the texts untranslated.
void UseLanguage(const QString& code);
// The code in use after UseLanguage ("" for English).
QString GetCurrentLanguage();

// Translates the texts of a widget and all its children into the current
// language: window titles, labels, buttons, check boxes, group titles,
// combo, list and tree items, headers and tool tips; not the contents of
// edit fields. The English originals are remembered on each widget, so a
// second call in another language translates from them again.
void TranslateComponent(QWidget* root);
