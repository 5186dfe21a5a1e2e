#pragma once

#include <string>

class QWidget;

// What a control shows: its name and text, for failure messages.
std::string Describe(const QWidget* widget);

// Each visible control inside container is at least as large as its text
// needs, none covers another, and the container holds what its layout asks.
void ExpectNothingClipped(QWidget* container);
