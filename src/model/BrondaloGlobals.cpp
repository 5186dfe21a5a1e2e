#include "model/BrondaloGlobals.h"

TSortedStringList* SupportedFileExtensions = nullptr;

void StartBrondaloGlobals()
{
    SupportedFileExtensions = new TSortedStringList;
}

void StopBrondaloGlobals()
{
    TSortedStringList* extensions = SupportedFileExtensions;
    SupportedFileExtensions = nullptr;
    delete extensions;
}
