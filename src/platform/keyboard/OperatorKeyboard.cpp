/*
 * Finds the key names of the layout the operator types with: first the X server's own keymap in
 * the group it is using, then the layout the XKB environment variables name, and otherwise the
 * default US names. Each step answers nothing on any failure, so that the next source is tried.
 * The context, keymap and state are owned by unique_ptr holders and freed on every return.
 */
#include "platform/keyboard/OperatorKeyboard.h"

#include <QGuiApplication>
#include <memory>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace {

std::optional<TKeyNames> ServerKeyNames()
{
    // The offscreen platform may answer for X11 too, without a connection.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // The XKB extension has to be set up on the connection before the device and keymap can be
    // asked for.
    if (!connection
        || !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                        XKB_X11_MIN_MINOR_XKB_VERSION,
                                        XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return std::nullopt;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0)
        return std::nullopt;
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref);
    if (!context)
        return std::nullopt;
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_x11_keymap_new_from_device(context.get(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS),
        &xkb_keymap_unref);
    if (!keymap)
        return std::nullopt;
    const std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(
        xkb_x11_state_new_from_device(keymap.get(), connection, device), &xkb_state_unref);
    if (!state)
        return std::nullopt;
    // The effective layout is the group in use now, so a layout switch made before this call is
    // followed.
    return TKeyNames(keymap.get(), xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE));
}

QString FirstOfList(const char* variable)
{
    // "de,us" gives "de"; an unset variable gives an empty text.
    return qEnvironmentVariable(variable).section(u',', 0, 0).trimmed();
}

std::optional<TKeyNames> EnvironmentKeyNames()
{
    const QString layout = FirstOfList("XKB_DEFAULT_LAYOUT");
    if (layout.isEmpty())
        return std::nullopt;
    return TKeyNames::ForLayout(layout, FirstOfList("XKB_DEFAULT_VARIANT"));
}

}  // namespace

TKeyNames OperatorKeyNames()
{
    if (std::optional<TKeyNames> names = ServerKeyNames())
        return std::move(*names);
    // A layout the rules do not know also ends at the US names.
    return EnvironmentKeyNames().value_or(TKeyNames());
}
