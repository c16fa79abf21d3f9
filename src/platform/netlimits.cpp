// The download limits a user may set through the environment, read the same
// way by both internet services.
#include <string>

#include "platform/internet.h"

namespace platform {
namespace {

// A whole number from 1 up in `variable` sets the limit (a larger one than
// `most` counts as `most`); anything else leaves `fallback`.
struct Limit {
    const char *variable;
    int32_t fallback;
    int32_t most;
};

// Positions are 32-bit, so the size default is also its upper bound.
constexpr Limit MaxBytesLimit = {"KAVGIF_NET_MAX_BYTES", MaxTransferBytes, MaxTransferBytes};
constexpr Limit StallBytesLimit = {"KAVGIF_NET_STALL_BYTES", 1024, MaxTransferBytes};
constexpr Limit StallSecondsLimit = {"KAVGIF_NET_STALL_SECONDS", 30, 24 * 60 * 60};

int32_t LimitValue(const Limit &limit) {
    std::string text;
    if (!detail::EnvironmentText(limit.variable, text) || text.empty()) return limit.fallback;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return limit.fallback;
        value = value * 10 + (c - '0');
        if (value > limit.most) return limit.most;
    }
    return value > 0 ? static_cast<int32_t>(value) : limit.fallback;
}

}  // namespace

TransferLimits ReadTransferLimits() {
    return {LimitValue(MaxBytesLimit), LimitValue(StallBytesLimit), LimitValue(StallSecondsLimit)};
}

}  // namespace platform
