#pragma once
// The events the App emits to the page. The page's contract (frontend/src/bridge/contract.ts,
// interface Events) lists the same names; a unit test holds the two together.
#include <array>
#include <string_view>

namespace vm::events {

inline constexpr std::string_view kAppUpdateProgress = "app-update-progress";
inline constexpr std::string_view kGameUpdateProgress = "game-update-progress";
inline constexpr std::string_view kGameCheckProgress = "game-check-progress";
inline constexpr std::string_view kAppDynamicInformation = "app-dynamic-information";

// Every name above; a new event joins this list so the contract check sees it.
inline constexpr std::array kAll = {kAppUpdateProgress, kGameUpdateProgress, kGameCheckProgress,
                                    kAppDynamicInformation};

}  // namespace vm::events
