#include "platform/keyboard/KeyNames.h"

#include "platform/keyboard/VirtualKeys.h"

#include <QChar>
#include <memory>
#include <xkbcommon/xkbcommon.h>

namespace {

bool IsLayoutKey(int virtualKey)
{
    return (virtualKey >= 0xBA && virtualKey <= 0xC0) || (virtualKey >= 0xDB && virtualKey <= 0xDF)
           || virtualKey == 0xE2;
}

struct TDeadKey {
    xkb_keysym_t keysym;
    char32_t accent;
};

// A dead key prints nothing by itself; it is known by its accent.
constexpr TDeadKey DeadKeys[] = {
    {XKB_KEY_dead_grave, U'`'},        {XKB_KEY_dead_acute, U'\u00B4'},  {XKB_KEY_dead_circumflex, U'^'},
    {XKB_KEY_dead_tilde, U'~'},        {XKB_KEY_dead_macron, U'\u00AF'}, {XKB_KEY_dead_breve, U'\u02D8'},
    {XKB_KEY_dead_abovedot, U'\u02D9'}, {XKB_KEY_dead_diaeresis, U'\u00A8'}, {XKB_KEY_dead_abovering, U'\u02DA'},
    {XKB_KEY_dead_doubleacute, U'\u02DD'}, {XKB_KEY_dead_caron, U'\u02C7'}, {XKB_KEY_dead_cedilla, U'\u00B8'},
    {XKB_KEY_dead_ogonek, U'\u02DB'},
};

// The character a keysym shows as a key's name, upper case as on the key
// caps (but "ß", which has no upper-case key); empty for one that prints
// nothing.
QString KeysymName(xkb_keysym_t keysym)
{
    char32_t character = xkb_keysym_to_utf32(keysym);
    for (const TDeadKey& dead : DeadKeys)
        if (dead.keysym == keysym)
            character = dead.accent;
    if (character == 0 || !QChar::isPrint(character))
        return QString();
    const char32_t upper = QChar::toUpper(character);
    return QString::fromUcs4(&upper, 1);
}

TKeyNames& Installed()
{
    static TKeyNames names;
    return names;
}

}  // namespace

TKeyNames::TKeyNames(xkb_keymap* keymap, uint32_t layout)
{
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap); keycode <= last; ++keycode) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, keycode);
        if (layouts == 0)
            continue;
        // A key with fewer groups than the keymap wraps, as the server does.
        const xkb_keysym_t* keysyms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, keycode, layout % layouts, 0, &keysyms) != 1)
            continue;
        // The code a press of this key stores, so that a key's name and its
        // stored code never disagree; Qt's key, which a keymap lacks, only
        // matters for keys that print nothing.
        TKeyPress press;
        press.ScanCode = keycode;
        press.Keysym = keysyms[0];
        const int virtualKey = VirtualKeyOf(press, TKeyboardLayout::US);
        if (!IsLayoutKey(virtualKey) || FNames.contains(virtualKey))
            continue;
        const QString name = KeysymName(keysyms[0]);
        if (!name.isEmpty())
            FNames.emplace(virtualKey, name);
    }
}

std::optional<TKeyNames> TKeyNames::ForLayout(const QString& layout, const QString& variant)
{
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), &xkb_context_unref);
    if (!context)
        return std::nullopt;
    const QByteArray layoutName = layout.toUtf8();
    const QByteArray variantName = variant.toUtf8();
    xkb_rule_names names{};
    names.layout = layoutName.constData();
    names.variant = variantName.constData();
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
    if (!keymap)
        return std::nullopt;
    return TKeyNames(keymap.get(), 0);
}

QString TKeyNames::Name(int virtualKey) const
{
    const auto found = FNames.find(virtualKey);
    return found == FNames.end() ? QString() : found->second;
}

void SetKeyNames(TKeyNames names)
{
    Installed() = std::move(names);
}

const TKeyNames& CurrentKeyNames()
{
    return Installed();
}
