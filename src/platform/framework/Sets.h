// Sets of small enumerations (shift states, font styles, component and control
// states): a bit per value, with the union, difference and intersection the
// framework's code reads naturally.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace qs {

// E is an enumeration whose values lie in 0..63.
template <class E>
class TSet {
  static_assert(std::is_enum_v<E>);

 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> values) {
    for (E v : values) bits_ |= Bit(v);
  }
  static constexpr TSet FromBits(uint64_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }

  constexpr uint64_t Bits() const { return bits_; }
  constexpr bool Contains(E v) const { return (bits_ & Bit(v)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& Include(E v) {
    bits_ |= Bit(v);
    return *this;
  }
  constexpr TSet& Exclude(E v) {
    bits_ &= ~Bit(v);
    return *this;
  }

  friend constexpr TSet operator+(TSet a, TSet b) {
    return FromBits(a.bits_ | b.bits_);
  }
  friend constexpr TSet operator-(TSet a, TSet b) {
    return FromBits(a.bits_ & ~b.bits_);
  }
  friend constexpr TSet operator*(TSet a, TSet b) {
    return FromBits(a.bits_ & b.bits_);
  }
  constexpr TSet& operator+=(TSet o) { return *this = *this + o; }
  constexpr TSet& operator-=(TSet o) { return *this = *this - o; }
  friend constexpr bool operator==(TSet, TSet) = default;

 private:
  static constexpr uint64_t Bit(E v) { return uint64_t{1} << unsigned(v); }
  uint64_t bits_ = 0;
};

}  // namespace qs
