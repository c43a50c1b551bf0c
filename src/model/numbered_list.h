#pragma once
// A list counted from 1, the way the practice numbers its doctors: element k is the k-th.
//
// Reading a number outside 1..count() gives the element type's default value (0, an empty
// text): the screens rely on that for a doctor a list has no entry for, such as a file cut
// short or settings changed between two screens. Writing needs a number within the list.
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace partshare {

template <class T>
class NumberedList {
 public:
  NumberedList() = default;
  // `count` elements of `value` (none for a count below 1).
  explicit NumberedList(int count, const T& value = T()) : items_(Size(count), value) {}
  // Elements 1, 2, ... in order.
  NumberedList(std::initializer_list<T> items) : items_(items) {}

  int count() const { return static_cast<int>(items_.size()); }

  const T& operator[](int number) const { return Holds(number) ? items_[Index(number)] : kNone; }

  // Element `number` for writing; throws std::out_of_range outside 1..count().
  T& at(int number) {
    if (!Holds(number)) throw std::out_of_range("no element of that number in the list");
    return items_[Index(number)];
  }

  // Keeps elements 1..min(count, new count); new ones are `value`.
  void Resize(int count, const T& value = T()) { items_.resize(Size(count), value); }
  void Fill(const T& value) { items_.assign(items_.size(), value); }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  bool operator==(const NumberedList&) const = default;

 private:
  static std::size_t Size(int count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }
  static std::size_t Index(int number) { return static_cast<std::size_t>(number - 1); }
  bool Holds(int number) const { return number >= 1 && number <= count(); }

  static inline const T kNone{};
  std::vector<T> items_;
};

}  // namespace partshare
