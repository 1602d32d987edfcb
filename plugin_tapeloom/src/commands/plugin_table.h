/*
 * Holds the identity texts that metadata() copies into the host's record, and the constant
 * operation table each plug-in handle carries.
 */
#pragma once
// The plug-in object's operation table and its metadata.

#include <string_view>

#include "quorvanel_abi.h"

namespace tapeloom {

inline constexpr std::string_view kPluginId = "dev.quorvanel.tapeloom";
inline constexpr std::string_view kPluginName = "Tapeloom";
inline constexpr std::string_view kPluginVersion = "0.1.4";
inline constexpr std::string_view kPluginDescription = "Replay and narrate AI-assisted coding sessions.";
inline constexpr std::string_view kPluginAuthor = "Quorvanel Team";

// The same static table for every handle; nothing in it is allocated.
const QvPluginTable& plugin_table();

}  // namespace tapeloom
