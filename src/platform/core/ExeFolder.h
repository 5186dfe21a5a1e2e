#pragma once

#include <QString>

// The folder of the running executable with a trailing "/", read from
// /proc/self/exe, whatever the current directory is.
QString ExeFolder();
