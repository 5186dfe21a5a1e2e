#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>

struct xkb_keymap;

// The names a keyboard layout gives the keys whose character depends on the
// layout (the OEM virtual-key codes: ";", "=", "[" on a US keyboard; "Ü",
// "+", "ß" on a German one). A key is named by the character its place
// prints without Shift, the place being where a press stores that code, so
// that a captured key shows as the key the operator pressed. Letters, digits
// and keys with a fixed name are not layout names.
class TKeyNames {
public:
    // No layout: every key goes by its US name.
    TKeyNames() = default;
    // The keys of one layout (group) of a compiled keymap.
    TKeyNames(xkb_keymap* keymap, uint32_t layout);

    // Compiled from the system's keyboard rules (layout "de", variant
    // "nodeadkeys"); nothing when the rules do not know the layout.
    static std::optional<TKeyNames> ForLayout(const QString& layout, const QString& variant = QString());

    // The layout's name of a virtual-key code; empty where it gives none.
    QString Name(int virtualKey) const;

private:
    std::map<int, QString> FNames;
};

// The layout the captions of shortcut codes name keys by. Main thread only.
void SetKeyNames(TKeyNames names);
const TKeyNames& CurrentKeyNames();
