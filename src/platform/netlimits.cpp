// The download limits a user may set through the environment, read the same
// way by both internet services.
#include <string>

#include "platform/internet.h"
#include "platform/platform.h"

namespace platform {

int32_t TransferLimitValue(const TransferLimitVariable &limit) {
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

TransferLimits ReadTransferLimits() {
    return {TransferLimitValue(MaxBytesVariable), TransferLimitValue(StallBytesVariable),
            TransferLimitValue(StallSecondsVariable), TransferLimitValue(TotalSecondsVariable)};
}

}  // namespace platform
