#pragma once
// The product's name, written once, and each spelling of it that a screen or the printed
// report shows, made from it.
#include <array>
#include <cstddef>
#include <string_view>

namespace partshare {

// The title screen shows the name alone.
inline constexpr std::string_view kProductName = "VORANTIQUELLASTRIDE";

namespace product_detail {
enum class Case { kUpper, kMixed };
// The name (all capitals, or a capital and then small letters) followed by `version`.
template <std::size_t N>
constexpr std::array<char, kProductName.size() + N - 1> Spell(Case letters,
                                                              const char (&version)[N]) {
  std::array<char, kProductName.size() + N - 1> text{};
  for (std::size_t k = 0; k < kProductName.size(); ++k) {
    const char c = kProductName[k];
    const bool small = letters == Case::kMixed && k > 0 && c >= 'A' && c <= 'Z';
    text[k] = small ? char(c - 'A' + 'a') : c;
  }
  for (std::size_t k = 0; k + 1 < N; ++k) text[kProductName.size() + k] = version[k];
  return text;
}
inline constexpr auto kMenuTitle = Spell(Case::kMixed, " 1.0");
inline constexpr auto kBannerName = Spell(Case::kUpper, " 1.O");
inline constexpr auto kVersionedName = Spell(Case::kUpper, " 1.0");
}  // namespace product_detail

// The main menu's title: "Vorantiquellastride 1.0".
inline constexpr std::string_view kMenuTitle{product_detail::kMenuTitle.data(),
                                             product_detail::kMenuTitle.size()};
// The title banner's "VORANTIQUELLASTRIDE 1.O", its version ending in the capital letter O.
inline constexpr std::string_view kBannerName{product_detail::kBannerName.data(),
                                              product_detail::kBannerName.size()};
// The printed report's head and the help window's title: "VORANTIQUELLASTRIDE 1.0", with the
// digit zero.
inline constexpr std::string_view kVersionedName{product_detail::kVersionedName.data(),
                                                 product_detail::kVersionedName.size()};

}  // namespace partshare
