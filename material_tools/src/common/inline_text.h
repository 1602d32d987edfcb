#pragma once
// Texts held in the bytes of constant table rows. A table of std::string_view
// holds a pointer per text, and in the position-independent program each of
// those pointers is a relocation the loader applies at every start, whether or
// not the table is ever read; rows of InlineText hold no pointers at all.
// Rows are written with string literals all the same; a text longer than its
// column, or a list longer than its capacity, does not compile.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace kesto {

// A text of at most Capacity bytes.
template <std::size_t Capacity>
class InlineText {
  static_assert(Capacity <= UINT8_MAX, "the length is kept in one byte");

 public:
  constexpr InlineText() = default;
  template <std::size_t N>
  consteval InlineText(const char (&text)[N]) : size_(static_cast<std::uint8_t>(N - 1)) {
    static_assert(N - 1 <= Capacity, "text longer than its column");
    for (std::size_t i = 0; i + 1 < N; ++i) bytes_[i] = text[i];
  }

  constexpr std::string_view view() const { return {bytes_.data(), size_}; }
  constexpr operator std::string_view() const { return view(); }
  friend constexpr bool operator==(const InlineText& text, std::string_view other) { return text.view() == other; }

 private:
  std::array<char, Capacity> bytes_{};
  std::uint8_t size_ = 0;
};

// Up to Count texts of at most Capacity bytes each, in order.
template <std::size_t Capacity, std::size_t Count>
class InlineTextList {
 public:
  constexpr InlineTextList() = default;
  consteval InlineTextList(std::initializer_list<InlineText<Capacity>> texts) {
    // Reached only while evaluating a table: a row that outgrows the list
    // fails to compile instead of being cut short.
    if (texts.size() > Count) throw std::length_error("more texts than the list holds");
    for (const InlineText<Capacity>& text : texts) items_[size_++] = text;
  }

  constexpr const InlineText<Capacity>* begin() const { return items_.data(); }
  constexpr const InlineText<Capacity>* end() const { return items_.data() + size_; }
  constexpr std::size_t size() const { return size_; }

 private:
  std::array<InlineText<Capacity>, Count> items_{};
  std::size_t size_ = 0;
};

}  // namespace kesto
