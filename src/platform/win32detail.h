// What the Windows files of the platform layer share among themselves.
#pragma once

namespace platform::detail {

// The layer's UTF-16 names are the system's wide names.
inline const wchar_t *WideName(const char16_t *name) { return reinterpret_cast<const wchar_t *>(name); }

}  // namespace platform::detail
