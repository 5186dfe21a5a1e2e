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

// The folder holding the catalogues; by default (and after setting an empty
// folder) "locale" beside the program's executable. A new folder is read at
// the next UseLanguage.
void SetLocaleFolder(const QString& folder);
QString LocaleFolder();

// Chooses the language by code: "de_DE" falls back to "de" where only that
// catalogue exists; an empty code takes LANG (".UTF-8" and "@..." stripped);
// "C", "POSIX", "en" and "en_..." mean English (no catalogue). A code
// without a readable catalogue, or one that is no plain language tag (it
// names a folder), leaves the texts untranslated. The catalogue is read
// here, once; texts looked up later use it. Qt's own texts follow into the
// same language where Qt has a catalogue for it (main thread only).
void UseLanguage(const QString& code);
// The code in use after UseLanguage ("" for English).
QString GetCurrentLanguage();

// Translates the texts of a widget and all its children into the current
// language: window titles, labels, buttons, check boxes, group titles,
// combo, list and tree items, tree and table headers, tab texts, action
// texts and tool tips; not the contents of edit fields. The English
// originals are remembered on each widget, so a second call in another
// language translates from them again.
void TranslateComponent(QWidget* root);
