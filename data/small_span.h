#pragma once

#include <cstddef>

// A non-owning view over `count` consecutive elements starting at `ptr`.
template <typename T>
struct small_span
{
  T* ptr = nullptr;
  size_t count = 0;

  T* begin() const { return ptr; }
  T* end() const { return ptr + count; }
  T* data() const { return ptr; }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  T& operator[](size_t i) const { return ptr[i]; }
  T& front() const { return ptr[0]; }
  T& back() const { return ptr[count - 1]; }
};
