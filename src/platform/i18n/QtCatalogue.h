#pragma once

#include <QString>

// Qt's own texts (the standard buttons of message boxes, the font, folder,
// file and colour dialogs) in the language of the program's texts: Qt's
// catalogue for language is installed in the application, replacing the one
// installed before; an empty language, or one Qt has no catalogue for,
// leaves Qt's texts English. Main thread only; nothing happens before the
// application object exists.
void UseQtCatalogue(const QString& language);
