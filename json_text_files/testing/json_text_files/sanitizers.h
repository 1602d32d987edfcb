#pragma once
// Test helper: whether the test runs under AddressSanitizer, with gcc (which
// defines __SANITIZE_ADDRESS__) or clang (which answers __has_feature).

namespace jtf::testing {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JTF_TESTING_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(JTF_TESTING_UNDER_ADDRESS_SANITIZER)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace jtf::testing
