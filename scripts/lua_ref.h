#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct lua_State;

namespace lua_helper {

class LuaResult;

// A strong reference to one Lua value, kept in the registry of its state. This is the whole
// binding layer between the scripts and the program: nothing of the program is registered into
// Lua, values go in as plain tables, numbers and strings, and come back through the reads and
// casts below.
//
// Every operation that can run script code (field and element reads that honour metamethods,
// lengths, tostring, calls) runs inside a protected call, so a misbehaving script yields a
// std::runtime_error and never a Lua panic.
//
// Lifetime: a reference must be released (destroyed, or assigned a default-constructed
// reference) before the state it points into is closed. Not thread-safe: one state, one thread.
class LuaRef
{
public:
  // Conversion texts, the same as the usual binding library's.
  static constexpr const char* kCastError = "The lua object can't be cast to desired type";
  static constexpr const char* kIntegerError = "The native integer can't fit inside a lua integer";
  static constexpr const char* kFloatError =
      "The native floating point can't fit inside a lua number";

  // A reference to nothing (nil, bound to no state).
  LuaRef() = default;
  // nil in the given state.
  explicit LuaRef(lua_State* L);
  LuaRef(const LuaRef& other);
  LuaRef(LuaRef&& other) noexcept;
  LuaRef& operator=(const LuaRef& other);
  LuaRef& operator=(LuaRef&& other) noexcept;
  ~LuaRef();

  // The value at a stack index (left on the stack).
  static LuaRef from_stack(lua_State* L, int index);
  // A fresh empty table.
  static LuaRef new_table(lua_State* L);
  // The global of that name (metamethods of the globals table apply); throws on a script error.
  static LuaRef global(lua_State* L, const std::string& name);

  lua_State* state() const { return m_state; }
  // Lua type tag (LUA_TNIL, LUA_TNUMBER, ...); LUA_TNIL for an unbound reference.
  int type() const;
  std::string type_name() const;
  bool is_nil() const;
  bool is_number() const;
  bool is_string() const;  // a real string, not a number
  bool is_table() const;
  bool is_function() const;
  // Lua truth: false only for nil and false.
  bool truthy() const;

  // Pushes the value onto its own state's stack. Precondition: bound to a state.
  void push() const;

  // Raw writes into a table this program built (no metamethods run). Precondition: is_table().
  LuaRef& set(const char* key, long long value);
  LuaRef& set(const char* key, int value) { return set(key, static_cast<long long>(value)); }
  LuaRef& set(const char* key, double value);
  LuaRef& set(const char* key, bool value);
  LuaRef& set(const char* key, const char* value);
  LuaRef& set(const char* key, const std::string& value);
  LuaRef& set(const char* key, const LuaRef& value);
  // Raw write at index raw-length + 1.
  LuaRef& append(const LuaRef& value);
  LuaRef& append(const std::string& value);

  // t[key] and t[index] with metamethods; a script error throws std::runtime_error with Lua's
  // message. Reading a field of a value that is not indexable is such an error.
  LuaRef get(const char* key) const;
  LuaRef get(long long index) const;
  // #t with metamethods, cast to an integer (kIntegerError when it is not integral).
  long long length() const;
  // The text the state's global tostring gives of the value; "" when tostring gives no string.
  std::string tostring() const;
  // The next entry after `key` in raw traversal order (lua_next); false at the end.
  bool next(LuaRef& key, LuaRef& value) const;

  // Casts, failing with std::runtime_error carrying the texts above:
  // - integers: a Lua number with an exact integral value inside the target's range;
  // - float: a Lua number that is not NaN and lies within the float range;
  // - double: any Lua number;
  // - std::string: a string or a number.
  template <class T>
  T cast() const;

  // Calls the value with the arguments (protected, no message handler, all results kept).
  // Precondition: bound to a state.
  LuaResult call(std::initializer_list<LuaRef> args = {}) const;

private:
  LuaRef(lua_State* L, int ref) : m_state(L), m_ref(ref) {}
  void release();

  lua_State* m_state = nullptr;
  int m_ref = -2;  // LUA_NOREF
};

template <>
int LuaRef::cast<int>() const;
template <>
long long LuaRef::cast<long long>() const;
template <>
float LuaRef::cast<float>() const;
template <>
double LuaRef::cast<double>() const;
template <>
std::string LuaRef::cast<std::string>() const;

// Makes a Lua value of a plain C++ value, for arguments of LuaRef::call.
LuaRef make_ref(lua_State* L, long long value);
LuaRef make_ref(lua_State* L, const std::string& value);
LuaRef make_ref(lua_State* L, const char* value);  // null gives nil

// The outcome of a protected call: either the results or Lua's error text.
class LuaResult
{
public:
  LuaResult() = default;
  static LuaResult failure(std::string message);
  static LuaResult success(std::vector<LuaRef> values);

  bool wasOk() const { return m_ok; }
  // Lua's message; for an error value without a string form "(error object is a T value)".
  const std::string& errorMessage() const { return m_error; }
  size_t size() const { return m_values.size(); }
  const LuaRef& operator[](size_t i) const { return m_values.at(i); }

private:
  bool m_ok = false;
  std::string m_error;
  std::vector<LuaRef> m_values;
};

// A script's number rounded half away from zero (as lround), or nothing when it is NaN, infinite
// or outside the int range.
std::optional<int> round_to_int(double value);

// The text of the error value on top of the stack: its string form, or
// "(error object is a T value)" when it has none. Leaves the stack as it was.
std::string error_text(lua_State* L, int index);

}  // namespace lua_helper
