#pragma once

#include <QByteArrayView>
#include <QString>

// Text as the Windows programs of the station wrote it: every byte one
// character of code page 1252. The five bytes the code page leaves
// undefined keep their Latin-1 meaning, so no byte is lost.
QString DecodeWindows1252(QByteArrayView bytes);

// UTF-8 (without its byte order mark) when the whole text is valid UTF-8,
// else Windows-1252.
QString DecodeUtf8OrWindows1252(QByteArrayView bytes);
