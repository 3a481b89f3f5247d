#pragma once

#include <type_traits>

// A set of flags of the enumeration E: a bitwise OR of its values, passed by value and convertible
// from and to the plain integer.
template <typename E>
class EnumFlag
{
public:
  using Underlying = std::underlying_type_t<E>;

  constexpr EnumFlag() = default;
  constexpr EnumFlag(E flag) : m_value(static_cast<Underlying>(flag)) {}
  constexpr explicit EnumFlag(Underlying value) : m_value(value) {}

  constexpr bool has(E flag) const
  {
    return (m_value & static_cast<Underlying>(flag)) == static_cast<Underlying>(flag);
  }
  constexpr Underlying value() const { return m_value; }
  constexpr explicit operator Underlying() const { return m_value; }

  constexpr EnumFlag& operator|=(EnumFlag other)
  {
    m_value |= other.m_value;
    return *this;
  }
  constexpr EnumFlag operator|(EnumFlag other) const
  {
    return EnumFlag(Underlying(m_value | other.m_value));
  }
  constexpr bool operator==(EnumFlag other) const { return m_value == other.m_value; }
  constexpr bool operator!=(EnumFlag other) const { return m_value != other.m_value; }

private:
  Underlying m_value = 0;
};
